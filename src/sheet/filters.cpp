/*
 * Computes the level in dB that EQ bands and crossover filters give at a frequency. A band becomes
 * the six coefficients of a digital biquad, which are then evaluated at that frequency; a
 * crossover is worked out straight from its magnitude formula, without coefficients. The shared
 * axis supplies logarithmically spaced frequencies for a curve.
 */
#include "sheet/filters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "protocol/vocab.hpp"

namespace d73::sheet {
namespace {

constexpr double PI = std::numbers::pi;

// The EQ types whose gain shapes the response: peak and the two shelves.
bool _takes_gain(int type) {
    return type >= 0 && type <= 2;
}

// In double because order 8 needs 16!, about 2.1e13, which overflows a 32-bit int but is still
// exact here.
double _factorial(int k) {
    double r = 1;
    for (int i = 2; i <= k; ++i) r *= i;
    return r;
}

// |H|^2 of the reverse Bessel polynomial of order n at w, unscaled.
double _bessel_raw(int n, double w) {
    // The powers of jw cycle through 1, j, -1, -j, so each term adds to or takes from the real or
    // the imaginary sum. Order 2 has coefficients 3, 3, 1; at w = 1 that gives re = 2, im = 3 and
    // 9 / 13, about 0.69.
    double re = 0, im = 0, a0 = 0;
    for (int k = 0; k <= n; ++k) {
        const double a =
            _factorial(2 * n - k) / (std::pow(2, n - k) * _factorial(k) * _factorial(n - k));
        if (k == 0) a0 = a;
        const double p = std::pow(w, k);
        switch (k % 4) {
            case 0:
                re += a * p;
                break;
            case 1:
                im += a * p;
                break;
            case 2:
                re -= a * p;
                break;
            default:
                im -= a * p;
                break;
        }
    }
    return (a0 * a0) / (re * re + im * im);
}

// Scaled so that the corner lies at -3 dB.
double _bessel_mag2(int n, double x) {
    // Finds once, for orders 1 to 8, the w at which the power falls to half. The response falls as
    // w rises, so bisection works; the geometric mean halves the range in ratio. Entry 0 stays
    // unused, as the lookup clamps the order to at least 1.
    static const std::array<double, 9> norm = [] {
        std::array<double, 9> out{};
        for (int order = 1; order < 9; ++order) {
            double lo = 0.1, hi = 10;
            for (int i = 0; i < 60; ++i) {
                const double mid = std::sqrt(lo * hi);
                (_bessel_raw(order, mid) > 0.5 ? lo : hi) = mid;
            }
            out[static_cast<std::size_t>(order)] = std::sqrt(lo * hi);
        }
        return out;
    }();
    return _bessel_raw(n, x * norm[static_cast<std::size_t>(std::clamp(n, 1, 8))]);
}

}  // namespace

// Returns b0, b1, b2, a0, a1, a2, not divided by a0; biquad_db takes a ratio, so the common scale
// cancels. Types 0 to 2 are peak, low shelf and high shelf; 3 and 4 low-pass of first and second
// order, 5 and 6 high-pass, 7 and 8 all-pass. Any other type passes the signal unchanged.
Biquad biquad(int type, double freq_hz, double gain_db, double q) {
    const double w0 = 2 * PI * std::clamp(freq_hz, 1.0, SAMPLE_RATE / 2 - 1) / SAMPLE_RATE;
    const double cs = std::cos(w0), sn = std::sin(w0);
    // A is the square root of the linear gain, hence 40 and not 20: at 6 dB it is about 1.41, and
    // the peak's centre reaches A * A, about 2. The floor on q keeps al finite.
    const double Q = std::max(q, 0.05), A = std::pow(10, gain_db / 40), al = sn / (2 * Q);
    const double sA = 2 * std::sqrt(A) * al, K = std::tan(w0 / 2);
    switch (type) {
        case 0:
            return {1 + al * A, -2 * cs, 1 - al * A, 1 + al / A, -2 * cs, 1 - al / A};
        case 1:
            return {A * ((A + 1) - (A - 1) * cs + sA), 2 * A * ((A - 1) - (A + 1) * cs),
                    A * ((A + 1) - (A - 1) * cs - sA), (A + 1) + (A - 1) * cs + sA,
                    -2 * ((A - 1) + (A + 1) * cs),     (A + 1) + (A - 1) * cs - sA};
        case 2:
            return {A * ((A + 1) + (A - 1) * cs + sA), -2 * A * ((A - 1) + (A + 1) * cs),
                    A * ((A + 1) + (A - 1) * cs - sA), (A + 1) - (A - 1) * cs + sA,
                    2 * ((A - 1) - (A + 1) * cs),      (A + 1) - (A - 1) * cs - sA};
        case 3:
            return {K, K, 0, K + 1, K - 1, 0};
        case 4:
            return {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al};
        case 5:
            return {1, -1, 0, K + 1, K - 1, 0};
        case 6:
            return {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al};
        case 7:
            return {K - 1, K + 1, 0, K + 1, K - 1, 0};
        case 8:
            return {1 - al, -2 * cs, 1 + al, 1 + al, -2 * cs, 1 - al};
        default:
            return {1, 0, 0, 1, 0, 0};
    }
}

// Evaluates numerator and denominator on the unit circle. There is no floor as in xover_db: an
// exact zero, such as type 5 at 0 Hz, gives minus infinity.
double biquad_db(const Biquad& co, double freq_hz) {
    const double w = 2 * PI * freq_hz / SAMPLE_RATE;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nr = co[0] + co[1] * c1 + co[2] * c2, ni = -(co[1] * s1 + co[2] * s2);
    const double dr = co[3] + co[4] * c1 + co[5] * c2, di = -(co[4] * s1 + co[5] * s2);
    return 10 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
}

std::optional<Biquad> band_biquad(const BandShape& band) {
    if (band.bypass) return std::nullopt;
    return biquad(band.type, band.freq_hz, _takes_gain(band.type) ? band.gain_db : 0, band.q);
}

double band_db(const BandShape& band, double freq_hz) {
    const auto co = band_biquad(band);
    return co ? biquad_db(*co, freq_hz) : 0;
}

// Analogue prototypes taken through the bilinear transform, pre-warped at the corner.
double xover_db(const FilterShape& filter, double freq_hz, bool high_pass) {
    if (!filter.on) return 0;
    // A slope outside the list falls back to entry 9. The first two characters of the name pick
    // the family, and the number from the fourth on is dB per octave: 24 gives order 4.
    const bool named =
        filter.slope >= 0 && static_cast<std::size_t>(filter.slope) < XOVER_SLOPE_LIST.size();
    const std::string& name = XOVER_SLOPE_LIST[named ? static_cast<std::size_t>(filter.slope) : 9];
    const std::string family = name.substr(0, 2);
    const int order = std::stoi(name.substr(3)) / 6;
    const double fc = std::clamp(filter.freq_hz, 10.0, SAMPLE_RATE / 2 - 100);
    // x is 1 at the corner, where Butterworth gives -3 dB and Linkwitz-Riley, a squared
    // Butterworth of half the order, -6 dB. A high-pass mirrors the low-pass by inverting x: at x
    // = 0.5, order 4 Butterworth gets 2 and falls to about -24 dB.
    double x = std::tan(PI * std::min(freq_hz, SAMPLE_RATE / 2 - 1) / SAMPLE_RATE) /
               std::tan(PI * fc / SAMPLE_RATE);
    if (high_pass) x = 1 / x;
    double m2 = 0;
    if (family == "BW")
        m2 = 1 / (1 + std::pow(x, 2 * order));
    else if (family == "LR")
        m2 = std::pow(1 / (1 + std::pow(x, order)), 2);
    else
        m2 = _bessel_mag2(order, x);
    // The floor keeps log10 away from zero, so a fully blocked frequency reads -300 dB.
    return 10 * std::log10(std::max(m2, 1e-30));
}

// Neighbouring points differ by a constant ratio, from F_MIN to F_MAX inclusive. The vector is
// built on the first call, and the reference stays valid until the program ends.
const std::vector<double>& response_axis() {
    static const std::vector<double> axis = [] {
        std::vector<double> f(RESPONSE_POINTS);
        for (int i = 0; i < RESPONSE_POINTS; ++i)
            f[static_cast<std::size_t>(i)] =
                F_MIN * std::pow(F_MAX / F_MIN, static_cast<double>(i) / (RESPONSE_POINTS - 1));
        return f;
    }();
    return axis;
}

}  // namespace d73::sheet
