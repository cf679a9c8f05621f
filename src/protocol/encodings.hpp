#pragma once
// Conversions between engineering units and the unit's integers. Wire-side encoders clamp
// into the field; file-side encoders mostly do not (the 16-bit store keeps the low bits).
// Every encoder refuses NaN and infinities with ProtocolError. Wire-side encoders clamp any
// finite number; file-side encoders refuse a result beyond long long, naming the argument.

#include <string_view>

namespace d73 {

inline constexpr int SAMPLE_RATE_K = 96;
inline constexpr int EQ_GAIN_ZERO = 120;
inline constexpr int EQ_GAIN_PER_DB = 10;
inline constexpr int EQ_Q_PER_UNIT = 10;

// Gain encoding (channel gain, matrix mix level).
int db_to_val(double db);                  // wire, 0-400
int db_to_gain_value(double db);           // file, 0-400
double val_to_db(long long raw);           // session decoder, 1 decimal
double gain_value_to_db(long long raw);    // reader decoder, 2 decimals

// Delay encoding.
long long ms_to_samples(double ms);        // wire and file, not clamped
double samples_to_ms(long long samples);   // session decoder, 2 decimals
double samples_to_delay_ms(long long samples);  // reader decoder, 3 decimals

// EQ gain encoding.
int eq_gain_to_val(double db);             // wire, 0-65535
long long eq_gain_to_value(double db);     // file, not clamped
double eq_value_to_db(long long raw);      // reader decoder, 1 decimal

// Frequency encoding.
int freq_to_val(double hz);                // wire, 0-65535
long long hz_to_freq_value(double hz);     // file; fails for 0 Hz and below
// Reader decoder, 1 decimal. Raw values from 32768 read as their negative two's complement
// (what the writer stores below 20 Hz); raw values above 30695, where the power would
// overflow a double, decode as 30695 does (about 1.78e308 Hz).
double freq_value_to_hz(long long raw);

// Q encoding.
int q_to_val(double q);                    // wire, 0-255
long long q_to_value(double q);            // file, not clamped
double q_value_to_q(long long raw);        // reader decoder, 2 decimals

// Threshold encoding (gate, compressor, limiter).
int dyn_thresh_to_val(double db);          // wire, 0-65535
long long db_to_dyn_thresh(double db);     // file, not clamped
double dyn_thresh_db(long long raw);       // decoder, 1 decimal

// Time encoding (attack, release, hold).
int dyn_time_to_val(double ms);            // wire, 0-65535
long long ms_to_dyn_time(double ms);       // file, >= 0
long long dyn_time_ms(long long raw);      // decoder

// Knees: the compressor's is rounded and clamped to 0-12; the limiter's is the whole part
// cut to 16 bits. Both sides alike.
int comp_knee_value(double db);
int limiter_knee_value(double db);

// Slopes.
int xover_slope_byte(std::string_view name, bool enabled);  // wire, 0-20
int _slope_to_ui(std::string_view name);                    // front end, 0-19 (else 9)

}  // namespace d73
