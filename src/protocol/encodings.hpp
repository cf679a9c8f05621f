#pragma once
// Conversions between engineering units and the unit's integers, one function per quantity
// and side: `*_to_wire` for command frames (clamped into the field), `*_to_file` for preset
// files (mostly not clamped: the 16-bit store keeps the low bits), `*_raw_to_*` decodes.
// Every encoder refuses NaN and infinities with ProtocolError. Wire-side encoders clamp any
// finite number; file-side encoders refuse a result beyond long long, naming the argument.

#include <string_view>

namespace d73 {

inline constexpr int SAMPLE_RATE_K = 96;  // samples per millisecond
inline constexpr int EQ_GAIN_ZERO = 120;
inline constexpr int EQ_GAIN_PER_DB = 10;
inline constexpr int EQ_Q_PER_UNIT = 10;

// Decimals of a decoded delay: the live state shows 2, a decoded preset 3.
inline constexpr int LIVE_DELAY_DECIMALS = 2;
inline constexpr int PRESET_DELAY_DECIMALS = 3;

// Gain (channel gain, matrix mix level), raw 0-400: -60 to +12 dB.
inline constexpr double GAIN_MIN_DB = -60.0;
inline constexpr double GAIN_MAX_DB = 12.0;
int gain_db_to_wire(double db);
int gain_db_to_file(double db);
double gain_raw_to_db(long long raw);  // 1 decimal; no upper clamp

// Delay, in samples at 96 kHz; the same on both sides, not clamped.
long long delay_ms_to_samples(double ms);
double delay_samples_to_ms(long long samples, int decimals);

// EQ band gain.
int eq_gain_db_to_wire(double db);        // 0-65535
long long eq_gain_db_to_file(double db);  // not clamped
double eq_gain_raw_to_db(long long raw);  // 1 decimal

// Frequency (EQ bands, crossover filters).
int freq_hz_to_wire(double hz);        // 0-65535
long long freq_hz_to_file(double hz);  // fails for 0 Hz and below
// 1 decimal. Raw values from 32768 read as their negative two's complement (what the file
// side stores below 20 Hz); raw values above 30695, where the power would overflow a double,
// decode as 30695 does (about 1.78e308 Hz).
double freq_raw_to_hz(long long raw);

// Q.
int q_to_wire(double q);           // 0-255
long long q_to_file(double q);     // not clamped
double q_raw_to_q(long long raw);  // 2 decimals

// Threshold (gate, compressor, limiter).
int threshold_db_to_wire(double db);        // 0-65535
long long threshold_db_to_file(double db);  // not clamped
double threshold_raw_to_db(long long raw);  // 1 decimal

// Time (attack, release, hold).
int time_ms_to_wire(double ms);        // 0-65535
long long time_ms_to_file(double ms);  // >= 0
long long time_raw_to_ms(long long raw);

// Knees: the compressor's is rounded and clamped to 0-12; the limiter's is the whole part
// cut to 16 bits. Both sides alike; the raw value is the knee in dB.
int comp_knee_db_to_raw(double db);
int limiter_knee_db_to_raw(double db);

// Crossover slopes: the page's list index of a slope name.
int slope_name_to_list_index(std::string_view name);  // 0-19; unknown names 9 (LR-24)

}  // namespace d73
