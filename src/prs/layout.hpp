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

inline constexpr std::size_t IN_PARAMS_LEN = INPUT_STRIDE - NAME_LEN;    // 130
inline constexpr std::size_t OUT_PARAMS_LEN = OUTPUT_STRIDE - NAME_LEN;  // 100

// The global area starts with the input mutes.
inline constexpr std::size_t IN_MUTE_OFF = field::IN_MUTE.at + IMAGE_SHIFT;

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

inline constexpr std::size_t EQ_BANDS_IN = field::IN_EQ_GAIN.items;
inline constexpr std::size_t EQ_BANDS_OUT = field::OUT_EQ_GAIN.items;

// Raw limiter threshold from which the limiter counts as off (+20 dB).
inline constexpr long long LIM_OFF_THRESH_RAW = 220;
// Fewer differing bytes than this and the FIR block counts as empty.
inline constexpr long long FIR_EMPTY_BELOW = 16;

// The field table's blocks lie end to end, and every channel block ends in its gain and
// delay the same way.
static_assert(OUTPUT_BASE == INPUT_BASE + N_INPUTS * INPUT_STRIDE);
static_assert(IN_MUTE_OFF == OUTPUT_BASE + N_OUTPUTS * OUTPUT_STRIDE);
static_assert(FIR_NAMES_OFF == field::OUT_EQ_BYPASS.at + IMAGE_SHIFT + 2 * N_OUTPUTS);
static_assert(PRESET_NAME_OFF == IMAGE_SHIFT + 2);
static_assert(INPUT_STRIDE - field::IN_GAIN.in_block() == 8 &&
              OUTPUT_STRIDE - field::OUT_GAIN.in_block() == 8);
static_assert(INPUT_STRIDE - field::IN_DELAY.in_block() == 4 &&
              OUTPUT_STRIDE - field::OUT_DELAY.in_block() == 4);

}  // namespace d73
