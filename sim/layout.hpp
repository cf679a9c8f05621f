#pragma once
// Where the unit keeps each field in its 1600-byte parameter memory. The memory holds the
// preset file's bytes from file offset 14 on, so each offset here is the file's less 14.

#include <cstddef>

namespace d73::sim::layout {

inline constexpr std::size_t PRESET_NAME = 2;  // 14 bytes

inline constexpr int N_IN = 4;
inline constexpr int N_OUT = 8;
inline constexpr int N_CHANNELS = 12;  // device channels: inputs 0-3, outputs 4-11
inline constexpr int IN_BANDS = 8;
inline constexpr int OUT_BANDS = 9;

// Channel blocks: an 8-byte name, then the parameter area.
inline constexpr std::size_t IN_BLOCK = 16;
inline constexpr std::size_t IN_STRIDE = 138;
inline constexpr std::size_t OUT_BLOCK = 568;
inline constexpr std::size_t OUT_STRIDE = 108;
inline constexpr std::size_t NAME_LEN = 8;

// Input parameter area.
inline constexpr std::size_t IN_GATE = 0;  // attack, release, hold, threshold
inline constexpr std::size_t IN_EQ = 56;
inline constexpr std::size_t IN_COMP = 104;  // ratio .. type, 14 bytes
inline constexpr std::size_t IN_GAIN = 122;
inline constexpr std::size_t IN_POLARITY = 124;
inline constexpr std::size_t IN_DELAY = 126;
inline constexpr std::size_t IN_LINK = 128;

// Output parameter area.
inline constexpr std::size_t OUT_ROUTING = 0;
inline constexpr std::size_t OUT_MIX = 2;  // u16 per input
inline constexpr std::size_t OUT_HPF_FREQ = 12;
inline constexpr std::size_t OUT_LPF_FREQ = 14;
inline constexpr std::size_t OUT_HPF_SLOPE = 16;
inline constexpr std::size_t OUT_LPF_SLOPE = 17;
inline constexpr std::size_t OUT_EQ = 28;
inline constexpr std::size_t OUT_LIMITER = 82;  // ratio, attack, release, knee, threshold
inline constexpr std::size_t OUT_LIM_THRESH = 90;
inline constexpr std::size_t OUT_GAIN = 92;
inline constexpr std::size_t OUT_POLARITY = 94;
inline constexpr std::size_t OUT_DELAY = 96;
inline constexpr std::size_t OUT_LINK = 98;

inline constexpr std::size_t EQ_STRIDE = 6;  // gain u16, freq u16, Q u8, type u8

// Global area.
inline constexpr std::size_t IN_MUTE = 1432;
inline constexpr std::size_t OUT_MUTE = 1434;
inline constexpr std::size_t IN_EQ_BYPASS = 1436;   // u16 per input
inline constexpr std::size_t OUT_EQ_BYPASS = 1444;  // u16 per output
inline constexpr std::size_t FIR_NAMES = 1460;      // 12 slots of 8 bytes
inline constexpr std::size_t FIR_BLOCK = 1558;      // the first taps of the coefficient block

inline constexpr bool is_input(int ch) {
    return ch < N_IN;
}
inline constexpr std::size_t name_at(int ch) {
    return is_input(ch) ? IN_BLOCK + IN_STRIDE * ch : OUT_BLOCK + OUT_STRIDE * (ch - N_IN);
}
inline constexpr std::size_t area_at(int ch) {
    return name_at(ch) + NAME_LEN;
}
inline constexpr std::size_t gain_at(int ch) {
    return area_at(ch) + (is_input(ch) ? IN_GAIN : OUT_GAIN);
}
inline constexpr std::size_t polarity_at(int ch) {
    return area_at(ch) + (is_input(ch) ? IN_POLARITY : OUT_POLARITY);
}
inline constexpr std::size_t delay_at(int ch) {
    return area_at(ch) + (is_input(ch) ? IN_DELAY : OUT_DELAY);
}
inline constexpr std::size_t link_at(int ch) {
    return area_at(ch) + (is_input(ch) ? IN_LINK : OUT_LINK);
}
inline constexpr std::size_t band_at(int ch, int band) {
    return area_at(ch) + (is_input(ch) ? IN_EQ : OUT_EQ) + EQ_STRIDE * band;
}
inline constexpr std::size_t eq_bypass_at(int ch) {
    return is_input(ch) ? IN_EQ_BYPASS + 2 * ch : OUT_EQ_BYPASS + 2 * (ch - N_IN);
}
inline constexpr std::size_t mix_at(int out, int in) {
    return area_at(out + N_IN) + OUT_MIX + 2 * in;
}
inline constexpr int bands_of(int ch) {
    return is_input(ch) ? IN_BANDS : OUT_BANDS;
}

static_assert(name_at(4) == IN_BLOCK + N_IN * IN_STRIDE);
static_assert(name_at(11) + OUT_STRIDE == IN_MUTE);

}  // namespace d73::sim::layout
