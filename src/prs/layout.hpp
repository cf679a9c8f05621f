#pragma once
// Byte layout of a preset file. The reader, the writer and the live-preset decoder take every
// offset from here so that the three always agree. Offsets marked "param" are relative to a
// channel's parameter area (the block start + NAME_LEN); the rest are absolute file offsets.
// The unit's 1600-byte parameter image has this layout shifted: image offset = file offset - 14.

#include <cstddef>
#include <string_view>

// SAMPLE_RATE_K, EQ_GAIN_ZERO, EQ_GAIN_PER_DB and EQ_Q_PER_UNIT are shared with the wire.
#include "protocol/encodings.hpp"

namespace d73 {

inline constexpr std::string_view MAGIC = "***ZURO73V011***";
inline constexpr std::size_t MAGIC_LEN = 16;

inline constexpr std::size_t PRESET_NAME_OFF = 16;

inline constexpr std::size_t INPUT_BASE = 30;
inline constexpr std::size_t INPUT_STRIDE = 138;
inline constexpr std::size_t N_INPUTS = 4;
inline constexpr std::size_t OUTPUT_BASE = 582;
inline constexpr std::size_t OUTPUT_STRIDE = 108;
inline constexpr std::size_t N_OUTPUTS = 8;
inline constexpr std::size_t NAME_LEN = 8;

inline constexpr std::size_t PRESET_NAME_LEN = INPUT_BASE - PRESET_NAME_OFF;  // 14
inline constexpr std::size_t IN_PARAMS_LEN = INPUT_STRIDE - NAME_LEN;         // 130
inline constexpr std::size_t OUT_PARAMS_LEN = OUTPUT_STRIDE - NAME_LEN;       // 100

inline constexpr std::size_t GLOBAL_OFF = 1446;
inline constexpr std::size_t IN_MUTE_OFF = 1446;
inline constexpr std::size_t OUT_MUTE_OFF = 1448;
inline constexpr std::size_t IN_EQ_BYPASS_OFF = 1450;
inline constexpr std::size_t OUT_EQ_BYPASS_OFF = 1458;

inline constexpr std::size_t FIR_NAMES_OFF = 1474;
inline constexpr std::size_t N_FIR_NAMES = 12;
inline constexpr std::size_t FIR_NAME_LEN = 8;
inline constexpr std::size_t FIR_BLOCK_OFF = 1572;
inline constexpr std::size_t FIR_TAP_COUNT = 16384;
inline constexpr std::size_t FIR_TAP_BYTES = 4;
inline constexpr std::size_t FIR_BLOCK_LEN = FIR_TAP_COUNT * FIR_TAP_BYTES;  // 65536
inline constexpr std::size_t PRS_FILE_LEN = FIR_BLOCK_OFF + FIR_BLOCK_LEN;   // 67108

// A file must reach the end of the global area to be decoded or patched.
inline constexpr std::size_t MIN_PRS_LEN = FIR_NAMES_OFF;  // 1474

inline constexpr std::size_t GAIN_FROM_END = 8;
inline constexpr std::size_t DELAY_FROM_END = 4;

inline constexpr std::size_t POLARITY_OFF = 124;       // param, input
inline constexpr std::size_t OUT_POLARITY_OFF = 94;    // param, output
inline constexpr std::size_t OUT_ROUTING_OFF = 0;      // param, output
inline constexpr std::size_t OUT_MATRIX_OFF = 2;       // param, output

// The link masks have no names of their own in the format's tables; these are the numbers.
inline constexpr std::size_t IN_LINK_OFF = 128;        // param, input
inline constexpr std::size_t OUT_LINK_OFF = 98;        // param, output

inline constexpr std::size_t EQ_STRIDE = 6;
inline constexpr std::size_t EQ_BANDS_IN = 8;
inline constexpr std::size_t EQ_BANDS_OUT = 9;
inline constexpr std::size_t EQ_BASE_IN = 56;
inline constexpr std::size_t EQ_BASE_OUT = 28;

inline constexpr std::size_t XOVER_HPF_FREQ_OFF = 12;
inline constexpr std::size_t XOVER_LPF_FREQ_OFF = 14;
inline constexpr std::size_t XOVER_HPF_SLOPE_OFF = 16;
inline constexpr std::size_t XOVER_LPF_SLOPE_OFF = 17;

inline constexpr std::size_t GATE_ATTACK_OFF = 0;
inline constexpr std::size_t GATE_RELEASE_OFF = 2;
inline constexpr std::size_t GATE_HOLD_OFF = 4;
inline constexpr std::size_t GATE_THRESH_OFF = 6;

inline constexpr std::size_t COMP_RATIO_OFF = 104;
inline constexpr std::size_t COMP_ATTACK_OFF = 106;
inline constexpr std::size_t COMP_RELEASE_OFF = 108;
inline constexpr std::size_t COMP_KNEE_OFF = 110;
inline constexpr std::size_t COMP_THRESH_OFF = 112;
inline constexpr std::size_t COMP_TYPE_OFF = 117;

inline constexpr std::size_t LIM_RATIO_OFF = 82;
inline constexpr std::size_t LIM_ATTACK_OFF = 84;
inline constexpr std::size_t LIM_RELEASE_OFF = 86;
inline constexpr std::size_t LIM_KNEE_OFF = 88;
inline constexpr std::size_t LIM_THRESH_OFF = 90;

// Raw limiter threshold from which the limiter counts as off (+20 dB).
inline constexpr long long LIM_OFF_THRESH_RAW = 220;
// Fewer differing bytes than this and the FIR block counts as empty.
inline constexpr long long FIR_EMPTY_BELOW = 16;

// The parameter image lacks the magic and part of the preset name.
inline constexpr std::size_t IMAGE_SHIFT = 14;

static_assert(OUTPUT_BASE == INPUT_BASE + N_INPUTS * INPUT_STRIDE);
static_assert(GLOBAL_OFF == OUTPUT_BASE + N_OUTPUTS * OUTPUT_STRIDE);
static_assert(FIR_NAMES_OFF == OUT_EQ_BYPASS_OFF + 2 * N_OUTPUTS);

}  // namespace d73
