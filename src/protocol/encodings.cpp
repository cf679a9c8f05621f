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

int db_to_val(double db) {
    require_finite(db, "gain dB");
    db = std::clamp(db, -60.0, 12.0);
    double n;
    if (db <= -20) {
        n = std::nearbyint((db + 60) / 0.5);
    } else if (db <= 0) {
        n = std::nearbyint((db + 20) / 0.1) + 80;
    } else {
        n = std::nearbyint(db / 0.1) + 280;
    }
    return static_cast<int>(clamped_round(n, 0, 400, "gain dB"));
}

int db_to_gain_value(double db) {
    require_finite(db, "gain dB");
    db = std::clamp(db, -60.0, 12.0);
    double v;
    if (db <= -20) {
        v = (db + 60) * 2;
    } else if (db <= 0) {
        v = 80 + (db + 20) * 10;
    } else {
        v = 280 + db * 10;
    }
    return static_cast<int>(_file_round(v, db, "gain dB"));
}

static double _gain_raw_to_db(long long raw) {
    double r = static_cast<double>(raw);
    if (raw <= 80) return -60 + r * 0.5;
    if (raw <= 280) return -20 + (r - 80) * 0.1;
    return (r - 280) * 0.1;
}

double val_to_db(long long raw) { return round_to(_gain_raw_to_db(raw), 1); }
double gain_value_to_db(long long raw) { return round_to(_gain_raw_to_db(raw), 2); }

// ---- Delay ----

long long ms_to_samples(double ms) {
    require_finite(ms, "delay ms");
    return _file_round(ms * SAMPLE_RATE_K, ms, "delay ms");
}

double samples_to_ms(long long samples) {
    return round_to(static_cast<double>(samples) / 96.0, 2);
}

double samples_to_delay_ms(long long samples) {
    return round_to(static_cast<double>(samples) / 96, 3);
}

// ---- EQ gain ----

int eq_gain_to_val(double db) {
    require_finite(db, "EQ gain dB");
    return static_cast<int>(
        clamped_round(EQ_GAIN_ZERO + db * EQ_GAIN_PER_DB, 0, U16_MAX, "EQ gain dB"));
}

long long eq_gain_to_value(double db) {
    require_finite(db, "EQ gain dB");
    return _file_round(EQ_GAIN_ZERO + db * EQ_GAIN_PER_DB, db, "EQ gain dB");
}

double eq_value_to_db(long long raw) {
    return round_to((static_cast<double>(raw) - EQ_GAIN_ZERO) / EQ_GAIN_PER_DB, 1);
}

// ---- Frequency ----

int freq_to_val(double hz) {
    require_finite(hz, "frequency Hz");
    hz = std::max(hz, 1.0);
    return static_cast<int>(
        clamped_round(100 * std::log10(hz / 20.0), 0, U16_MAX, "frequency Hz"));
}

long long hz_to_freq_value(double hz) {
    require_finite(hz, "frequency Hz");
    if (!(hz > 0)) {
        throw ProtocolError("frequency must be above 0 Hz: " + number_text(hz));
    }
    return _file_round(100 * std::log10(hz / 20.0), hz, "frequency Hz");
}

double freq_value_to_hz(long long raw) {
    // The writer stores frequencies under 20 Hz as negative values in a u16 field.
    if (raw >= 32768 && raw <= U16_MAX) raw -= 65536;
    raw = std::min(raw, FREQ_RAW_MAX_FINITE);
    return round_to(20 * std::pow(10.0, static_cast<double>(raw) / 100.0), 1);
}

// ---- Q ----

int q_to_val(double q) {
    require_finite(q, "Q");
    return static_cast<int>(clamped_round(q * EQ_Q_PER_UNIT, 0, 255, "Q"));
}

long long q_to_value(double q) {
    require_finite(q, "Q");
    return _file_round(q * EQ_Q_PER_UNIT, q, "Q");
}

double q_value_to_q(long long raw) {
    return round_to(static_cast<double>(raw) / EQ_Q_PER_UNIT, 2);
}

// ---- Threshold ----

int dyn_thresh_to_val(double db) {
    require_finite(db, "threshold dB");
    return static_cast<int>(clamped_round(180 + db * 2, 0, U16_MAX, "threshold dB"));
}

long long db_to_dyn_thresh(double db) {
    require_finite(db, "threshold dB");
    return _file_round(180 + 2 * db, db, "threshold dB");
}

double dyn_thresh_db(long long raw) {
    return round_to((static_cast<double>(raw) - 180) / 2.0, 1);
}

// ---- Time ----

int dyn_time_to_val(double ms) {
    require_finite(ms, "time ms");
    return static_cast<int>(clamped_round(ms - 1, 0, U16_MAX, "time ms"));
}

long long ms_to_dyn_time(double ms) {
    long long r = checked_round(ms, "time ms");
    return r <= 0 ? 0 : r - 1;
}

long long dyn_time_ms(long long raw) {
    return raw == LLONG_MAX ? raw : raw + 1;
}

// ---- Knees ----

int comp_knee_value(double db) {
    require_finite(db, "compressor knee dB");
    return static_cast<int>(clamped_round(db, 0, 12, "compressor knee dB"));
}

int limiter_knee_value(double db) {
    return low16(whole_part(db, "limiter knee dB"));
}

// ---- Slopes ----

int xover_slope_byte(std::string_view name, bool enabled) {
    if (!enabled || name.empty() || name == "off") return 0;
    auto it = std::find(XOVER_SLOPE_LIST.begin(), XOVER_SLOPE_LIST.end(), name);
    if (it == XOVER_SLOPE_LIST.end()) return 0;
    return static_cast<int>(it - XOVER_SLOPE_LIST.begin()) + 1;
}

int _slope_to_ui(std::string_view name) {
    auto it = std::find(XOVER_SLOPE_LIST.begin(), XOVER_SLOPE_LIST.end(), name);
    if (it == XOVER_SLOPE_LIST.end()) return 9;  // "LR-24"
    return static_cast<int>(it - XOVER_SLOPE_LIST.begin());
}

}  // namespace d73
