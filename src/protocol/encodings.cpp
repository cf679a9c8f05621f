#include "protocol/encodings.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "protocol/frame.hpp"
#include "protocol/rounding.hpp"
#include "protocol/vocab.hpp"

namespace d73 {
namespace {

constexpr long long U16_MAX = 65535;

// Above this the decoder's power overflows a double.
constexpr long long FREQ_RAW_MAX_FINITE = 30695;

// The file side's rounding, with an error that names the caller's argument rather than the
// intermediate product.
long long _file_round(double computed, double arg, const char* what) {
    require_finite(arg, what);
    try {
        return checked_round(computed, what);
    } catch (const ProtocolError&) {
        throw ProtocolError(std::string(what) + " out of range: " + number_text(arg));
    }
}

}  // namespace

// ---- Gain ----

// The gain law: three linear segments, each closed at its top. The wire side divides by the
// step and adds the raw offset after rounding; the file side multiplies by the steps per dB
// and rounds the sum. The two differ at many half steps, as the unit's own software does.
struct GainSegment {
    double top_db;  // highest dB of the segment
    double low_db;  // dB at its lowest raw value
    int low_raw;
    double step_db;  // dB per raw step
    double per_db;   // raw steps per dB
};
constexpr int GAIN_RAW_MAX = 400;
constexpr GainSegment GAIN_LAW[] = {
    {-20.0, -60.0, 0, 0.5, 2.0},
    {0.0, -20.0, 80, 0.1, 10.0},
    {GAIN_MAX_DB, 0.0, 280, 0.1, 10.0},
};

static const GainSegment& _segment_of_db(double db) {
    for (const auto& s : GAIN_LAW) {
        if (db <= s.top_db) return s;
    }
    return GAIN_LAW[std::size(GAIN_LAW) - 1];
}

int gain_db_to_wire(double db) {
    require_finite(db, "gain dB");
    db = std::clamp(db, GAIN_MIN_DB, GAIN_MAX_DB);
    const GainSegment& s = _segment_of_db(db);
    const double n = std::nearbyint((db - s.low_db) / s.step_db) + s.low_raw;
    return static_cast<int>(clamped_round(n, 0, GAIN_RAW_MAX, "gain dB"));
}

int gain_db_to_file(double db) {
    require_finite(db, "gain dB");
    db = std::clamp(db, GAIN_MIN_DB, GAIN_MAX_DB);
    const GainSegment& s = _segment_of_db(db);
    return static_cast<int>(_file_round(s.low_raw + (db - s.low_db) * s.per_db, db, "gain dB"));
}

double gain_raw_to_db(long long raw) {
    const GainSegment* seg = &GAIN_LAW[std::size(GAIN_LAW) - 1];
    for (std::size_t k = 0; k + 1 < std::size(GAIN_LAW); ++k) {
        if (raw <= GAIN_LAW[k + 1].low_raw) {
            seg = &GAIN_LAW[k];
            break;
        }
    }
    return round_to(seg->low_db + static_cast<double>(raw - seg->low_raw) * seg->step_db, 1);
}

// ---- Delay ----

long long delay_ms_to_samples(double ms) {
    require_finite(ms, "delay ms");
    return _file_round(ms * SAMPLE_RATE_K, ms, "delay ms");
}

double delay_samples_to_ms(long long samples, int decimals) {
    return round_to(static_cast<double>(samples) / SAMPLE_RATE_K, decimals);
}

// ---- EQ gain ----

int eq_gain_db_to_wire(double db) {
    require_finite(db, "EQ gain dB");
    return static_cast<int>(
        clamped_round(EQ_GAIN_ZERO + db * EQ_GAIN_PER_DB, 0, U16_MAX, "EQ gain dB"));
}

long long eq_gain_db_to_file(double db) {
    require_finite(db, "EQ gain dB");
    return _file_round(EQ_GAIN_ZERO + db * EQ_GAIN_PER_DB, db, "EQ gain dB");
}

double eq_gain_raw_to_db(long long raw) {
    return round_to((static_cast<double>(raw) - EQ_GAIN_ZERO) / EQ_GAIN_PER_DB, 1);
}

// ---- Frequency ----

int freq_hz_to_wire(double hz) {
    require_finite(hz, "frequency Hz");
    hz = std::max(hz, 1.0);
    return static_cast<int>(clamped_round(100 * std::log10(hz / 20.0), 0, U16_MAX, "frequency Hz"));
}

long long freq_hz_to_file(double hz) {
    require_finite(hz, "frequency Hz");
    if (!(hz > 0)) {
        throw ProtocolError("frequency must be above 0 Hz: " + number_text(hz));
    }
    return _file_round(100 * std::log10(hz / 20.0), hz, "frequency Hz");
}

double freq_raw_to_hz(long long raw) {
    // The writer stores frequencies under 20 Hz as negative values in a u16 field.
    if (raw >= 32768 && raw <= U16_MAX) raw -= 65536;
    raw = std::min(raw, FREQ_RAW_MAX_FINITE);
    return round_to(20 * std::pow(10.0, static_cast<double>(raw) / 100.0), 1);
}

// ---- Q ----

int q_to_wire(double q) {
    require_finite(q, "Q");
    return static_cast<int>(clamped_round(q * EQ_Q_PER_UNIT, 0, 255, "Q"));
}

long long q_to_file(double q) {
    require_finite(q, "Q");
    return _file_round(q * EQ_Q_PER_UNIT, q, "Q");
}

double q_raw_to_q(long long raw) {
    return round_to(static_cast<double>(raw) / EQ_Q_PER_UNIT, 2);
}

// ---- Threshold ----

int threshold_db_to_wire(double db) {
    require_finite(db, "threshold dB");
    return static_cast<int>(clamped_round(180 + db * 2, 0, U16_MAX, "threshold dB"));
}

long long threshold_db_to_file(double db) {
    require_finite(db, "threshold dB");
    return _file_round(180 + 2 * db, db, "threshold dB");
}

double threshold_raw_to_db(long long raw) {
    return round_to((static_cast<double>(raw) - 180) / 2.0, 1);
}

// ---- Time ----

int time_ms_to_wire(double ms) {
    require_finite(ms, "time ms");
    return static_cast<int>(clamped_round(ms - 1, 0, U16_MAX, "time ms"));
}

long long time_ms_to_file(double ms) {
    long long r = checked_round(ms, "time ms");
    return r <= 0 ? 0 : r - 1;
}

long long time_raw_to_ms(long long raw) {
    return raw == LLONG_MAX ? raw : raw + 1;
}

// ---- Knees ----

int comp_knee_db_to_raw(double db) {
    require_finite(db, "compressor knee dB");
    return static_cast<int>(clamped_round(db, 0, 12, "compressor knee dB"));
}

int limiter_knee_db_to_raw(double db) {
    return low16(whole_part(db, "limiter knee dB"));
}

// ---- Slopes ----

int slope_name_to_list_index(std::string_view name) {
    auto it = std::find(XOVER_SLOPE_LIST.begin(), XOVER_SLOPE_LIST.end(), name);
    if (it == XOVER_SLOPE_LIST.end()) return 9;  // "LR-24"
    return static_cast<int>(it - XOVER_SLOPE_LIST.begin());
}

}  // namespace d73
