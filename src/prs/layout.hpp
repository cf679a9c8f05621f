#pragma once
// The preset file's named offsets. Every one that lies in the parameter image is derived from
// the field table (prs/fields.hpp): file offset = image offset + IMAGE_SHIFT.

#include <cstddef>
#include <string_view>

// SAMPLE_RATE_K, EQ_GAIN_ZERO, EQ_GAIN_PER_DB and EQ_Q_PER_UNIT are shared with the wire.
#include "protocol/encodings.hpp"
#include "prs/fields.hpp"

namespace d73 {

inline constexpr std::string_view MAGIC = "***ZURO73V011***";
inline constexpr std::size_t MAGIC_LEN = 16;

inline constexpr std::size_t PRESET_NAME_OFF = 16;

// File offsets of the channel blocks and the global area, from the field table.
inline constexpr std::size_t INPUT_BASE = INPUT_BLOCKS.at + IMAGE_SHIFT;
inline constexpr std::size_t INPUT_STRIDE = INPUT_BLOCKS.stride;
inline constexpr std::size_t N_INPUTS = INPUT_BLOCKS.count;
inline constexpr std::size_t OUTPUT_BASE = OUTPUT_BLOCKS.at + IMAGE_SHIFT;
inline constexpr std::size_t OUTPUT_STRIDE = OUTPUT_BLOCKS.stride;
inline constexpr std::size_t N_OUTPUTS = OUTPUT_BLOCKS.count;
inline constexpr std::size_t NAME_LEN = field::IN_NAME.width;

inline constexpr std::size_t IN_PARAMS_LEN = INPUT_STRIDE - NAME_LEN;         // 130
inline constexpr std::size_t OUT_PARAMS_LEN = OUTPUT_STRIDE - NAME_LEN;       // 100

inline constexpr std::size_t GLOBAL_OFF = field::IN_MUTE.at + IMAGE_SHIFT;
inline constexpr std::size_t IN_MUTE_OFF = field::IN_MUTE.at + IMAGE_SHIFT;
inline constexpr std::size_t OUT_MUTE_OFF = field::OUT_MUTE.at + IMAGE_SHIFT;
inline constexpr std::size_t IN_EQ_BYPASS_OFF = field::IN_EQ_BYPASS.at + IMAGE_SHIFT;
inline constexpr std::size_t OUT_EQ_BYPASS_OFF = field::OUT_EQ_BYPASS.at + IMAGE_SHIFT;

inline constexpr std::size_t FIR_NAMES_OFF = field::FIR_NAME.at + IMAGE_SHIFT;
inline constexpr std::size_t N_FIR_NAMES = field::FIR_NAME.items;
inline constexpr std::size_t FIR_NAME_LEN = field::FIR_NAME.width;
inline constexpr std::size_t FIR_BLOCK_OFF = field::FIR_BLOCK_HEAD.at + IMAGE_SHIFT;
inline constexpr std::size_t FIR_TAP_COUNT = 16384;
inline constexpr std::size_t FIR_TAP_BYTES = 4;
inline constexpr std::size_t FIR_BLOCK_LEN = FIR_TAP_COUNT * FIR_TAP_BYTES;  // 65536
inline constexpr std::size_t PRS_FILE_LEN = FIR_BLOCK_OFF + FIR_BLOCK_LEN;   // 67108

// A file must reach the end of the global area to be decoded or patched.
inline constexpr std::size_t MIN_PRS_LEN = FIR_NAMES_OFF;  // 1474

// Parameter-area offsets (the block start + NAME_LEN), as the format's tables give them.
inline constexpr std::size_t GAIN_FROM_END = IN_PARAMS_LEN + NAME_LEN - field::IN_GAIN.in_block();
inline constexpr std::size_t DELAY_FROM_END = IN_PARAMS_LEN + NAME_LEN - field::IN_DELAY.in_block();

inline constexpr std::size_t param_off(const Field& f) { return f.in_block() - NAME_LEN; }

inline constexpr std::size_t POLARITY_OFF = param_off(field::IN_POLARITY);
inline constexpr std::size_t OUT_POLARITY_OFF = param_off(field::OUT_POLARITY);
inline constexpr std::size_t OUT_ROUTING_OFF = param_off(field::OUT_ROUTING);
inline constexpr std::size_t OUT_MATRIX_OFF = param_off(field::OUT_MIX_LEVEL);

// The link masks have no names of their own in the format's tables; these are the numbers.
inline constexpr std::size_t IN_LINK_OFF = param_off(field::IN_LINK);
inline constexpr std::size_t OUT_LINK_OFF = param_off(field::OUT_LINK);

inline constexpr std::size_t EQ_BANDS_IN = field::IN_EQ_GAIN.items;
inline constexpr std::size_t EQ_BANDS_OUT = field::OUT_EQ_GAIN.items;
inline constexpr std::size_t EQ_BASE_IN = param_off(field::IN_EQ_GAIN);
inline constexpr std::size_t EQ_BASE_OUT = param_off(field::OUT_EQ_GAIN);

inline constexpr std::size_t XOVER_HPF_FREQ_OFF = param_off(field::OUT_HPF_FREQ);
inline constexpr std::size_t XOVER_LPF_FREQ_OFF = param_off(field::OUT_LPF_FREQ);
inline constexpr std::size_t XOVER_HPF_SLOPE_OFF = param_off(field::OUT_HPF_SLOPE);
inline constexpr std::size_t XOVER_LPF_SLOPE_OFF = param_off(field::OUT_LPF_SLOPE);

inline constexpr std::size_t GATE_ATTACK_OFF = param_off(field::IN_GATE_ATTACK);
inline constexpr std::size_t GATE_RELEASE_OFF = param_off(field::IN_GATE_RELEASE);
inline constexpr std::size_t GATE_HOLD_OFF = param_off(field::IN_GATE_HOLD);
inline constexpr std::size_t GATE_THRESH_OFF = param_off(field::IN_GATE_THRESH);

inline constexpr std::size_t COMP_RATIO_OFF = param_off(field::IN_COMP_RATIO);
inline constexpr std::size_t COMP_ATTACK_OFF = param_off(field::IN_COMP_ATTACK);
inline constexpr std::size_t COMP_RELEASE_OFF = param_off(field::IN_COMP_RELEASE);
inline constexpr std::size_t COMP_KNEE_OFF = param_off(field::IN_COMP_KNEE);
inline constexpr std::size_t COMP_THRESH_OFF = param_off(field::IN_COMP_THRESH);
inline constexpr std::size_t COMP_TYPE_OFF = param_off(field::IN_COMP_TYPE);

inline constexpr std::size_t LIM_RATIO_OFF = param_off(field::OUT_LIM_RATIO);
inline constexpr std::size_t LIM_ATTACK_OFF = param_off(field::OUT_LIM_ATTACK);
inline constexpr std::size_t LIM_RELEASE_OFF = param_off(field::OUT_LIM_RELEASE);
inline constexpr std::size_t LIM_KNEE_OFF = param_off(field::OUT_LIM_KNEE);
inline constexpr std::size_t LIM_THRESH_OFF = param_off(field::OUT_LIM_THRESH);

// Raw limiter threshold from which the limiter counts as off (+20 dB).
inline constexpr long long LIM_OFF_THRESH_RAW = 220;
// Fewer differing bytes than this and the FIR block counts as empty.
inline constexpr long long FIR_EMPTY_BELOW = 16;

static_assert(OUTPUT_BASE == INPUT_BASE + N_INPUTS * INPUT_STRIDE);
static_assert(GLOBAL_OFF == OUTPUT_BASE + N_OUTPUTS * OUTPUT_STRIDE);
static_assert(FIR_NAMES_OFF == OUT_EQ_BYPASS_OFF + 2 * N_OUTPUTS);
static_assert(PRESET_NAME_OFF == IMAGE_SHIFT + 2 && GAIN_FROM_END == 8 && DELAY_FROM_END == 4);
static_assert(OUT_PARAMS_LEN + NAME_LEN - field::OUT_GAIN.in_block() == GAIN_FROM_END);
static_assert(OUT_PARAMS_LEN + NAME_LEN - field::OUT_DELAY.in_block() == DELAY_FROM_END);

}  // namespace d73
