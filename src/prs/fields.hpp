#pragma once
// Where every field of the unit's parameter memory lives: one line per field, in image
// offsets. A preset file holds the same 1600-byte image from its byte 14 on
// (file offset = image offset + IMAGE_SHIFT). The reader, the writer, the live-preset decoder
// and the session's mirror all address memory through these lines.
//
// A channel field gives the offset of its first instance (input 1, output 1, band 1, mix
// level from input 1); the next channel lies one block stride further, the next band
// EQ_STRIDE further. u16 fields are little-endian.

#include <array>
#include <cstddef>

#include "protocol/channel.hpp"

namespace d73 {

// The parameter image lacks the magic and the first two bytes of the preset name.
inline constexpr std::size_t IMAGE_SHIFT = 14;
// The whole image: 32 state blocks of 50 bytes.
inline constexpr std::size_t STATE_IMAGE_LEN = 1600;

// The channel blocks: a block is the 8-byte name followed by the parameter area.
struct Block {
    std::size_t at;      // image offset of the first block
    std::size_t stride;  // length of one block
    std::size_t count;
};
inline constexpr Block INPUT_BLOCKS{16, 138, INPUT_COUNT};
inline constexpr Block OUTPUT_BLOCKS{568, 108, OUTPUT_COUNT};
// A field that occurs once.
inline constexpr Block ONCE{0, 0, 1};

struct Field {
    const char* name;
    const Block* block;
    std::size_t at;             // image offset of the first instance
    std::size_t width;          // bytes
    std::size_t items = 1;      // bands or mix levels within one channel
    std::size_t item_step = 0;  // bytes from one item to the next

    // Image offset of the instance of channel `ch` (0-based), item `item`.
    constexpr std::size_t of(std::size_t ch, std::size_t item = 0) const {
        return at + block->stride * ch + item_step * item;
    }
    // Offset of the first instance from the start of its channel's block.
    constexpr std::size_t in_block() const { return at - block->at; }
};

inline constexpr std::size_t EQ_STRIDE = 6;

namespace field {

// Magic tail and preset name (file bytes 14-29): the unit names its presets elsewhere and
// the session never reads these bytes from an image.
inline constexpr Field HEAD{"head", &ONCE, 0, 16};
static_assert(HEAD.width == 2 + PRESET_NAME_LEN);

// ---- input blocks, parameter area at image 24 ----
inline constexpr Field IN_NAME{"in_name", &INPUT_BLOCKS, 16, CHANNEL_NAME_LEN};
inline constexpr Field IN_GATE_ATTACK{"in_gate_attack", &INPUT_BLOCKS, 24, 2};
inline constexpr Field IN_GATE_RELEASE{"in_gate_release", &INPUT_BLOCKS, 26, 2};
inline constexpr Field IN_GATE_HOLD{"in_gate_hold", &INPUT_BLOCKS, 28, 2};
inline constexpr Field IN_GATE_THRESH{"in_gate_thresh", &INPUT_BLOCKS, 30, 2};  // 0: gate off
inline constexpr Field IN_UNUSED_1{"in_unused_1", &INPUT_BLOCKS, 32, 48};
inline constexpr Field IN_EQ_GAIN{"in_eq_gain", &INPUT_BLOCKS, 80, 2, INPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field IN_EQ_FREQ{"in_eq_freq", &INPUT_BLOCKS, 82, 2, INPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field IN_EQ_Q{"in_eq_q", &INPUT_BLOCKS, 84, 1, INPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field IN_EQ_TYPE{"in_eq_type", &INPUT_BLOCKS, 85, 1, INPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field IN_COMP_RATIO{"in_comp_ratio", &INPUT_BLOCKS, 128, 2};  // 0 (1:1): off
inline constexpr Field IN_COMP_ATTACK{"in_comp_attack", &INPUT_BLOCKS, 130, 2};
inline constexpr Field IN_COMP_RELEASE{"in_comp_release", &INPUT_BLOCKS, 132, 2};
inline constexpr Field IN_COMP_KNEE{"in_comp_knee", &INPUT_BLOCKS, 134, 2};
inline constexpr Field IN_COMP_THRESH{"in_comp_thresh", &INPUT_BLOCKS, 136, 2};
inline constexpr Field IN_COMP_FIXED{"in_comp_fixed", &INPUT_BLOCKS, 138,
                                     3};  // uninterpreted; the command writes it
inline constexpr Field IN_COMP_TYPE{"in_comp_type", &INPUT_BLOCKS, 141, 1};
inline constexpr Field IN_UNUSED_2{"in_unused_2", &INPUT_BLOCKS, 142, 4};
inline constexpr Field IN_GAIN{"in_gain", &INPUT_BLOCKS, 146, 2};
inline constexpr Field IN_POLARITY{"in_polarity", &INPUT_BLOCKS, 148, 1};
inline constexpr Field IN_UNUSED_3{"in_unused_3", &INPUT_BLOCKS, 149, 1};
inline constexpr Field IN_DELAY{"in_delay", &INPUT_BLOCKS, 150, 2};
inline constexpr Field IN_LINK{"in_link", &INPUT_BLOCKS, 152, 1};
inline constexpr Field IN_UNUSED_4{"in_unused_4", &INPUT_BLOCKS, 153, 1};

// ---- output blocks, parameter area at image 576 ----
inline constexpr Field OUT_NAME{"out_name", &OUTPUT_BLOCKS, 568, CHANNEL_NAME_LEN};
inline constexpr Field OUT_ROUTING{"out_routing", &OUTPUT_BLOCKS, 576, 1};  // bit i: input i+1
inline constexpr Field OUT_UNUSED_1{"out_unused_1", &OUTPUT_BLOCKS, 577, 1};
inline constexpr Field OUT_MIX_LEVEL{
    "out_mix_level", &OUTPUT_BLOCKS, 578, 2, INPUT_COUNT, 2};  // per input
inline constexpr Field OUT_UNUSED_2{"out_unused_2", &OUTPUT_BLOCKS, 586, 2};
inline constexpr Field OUT_HPF_FREQ{"out_hpf_freq", &OUTPUT_BLOCKS, 588, 2};
inline constexpr Field OUT_LPF_FREQ{"out_lpf_freq", &OUTPUT_BLOCKS, 590, 2};
inline constexpr Field OUT_HPF_SLOPE{"out_hpf_slope", &OUTPUT_BLOCKS, 592, 1};  // 0: off
inline constexpr Field OUT_LPF_SLOPE{"out_lpf_slope", &OUTPUT_BLOCKS, 593, 1};  // 0: off
inline constexpr Field OUT_UNUSED_3{"out_unused_3", &OUTPUT_BLOCKS, 594, 10};
inline constexpr Field OUT_EQ_GAIN{"out_eq_gain",   &OUTPUT_BLOCKS, 604, 2,
                                   OUTPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field OUT_EQ_FREQ{"out_eq_freq",   &OUTPUT_BLOCKS, 606, 2,
                                   OUTPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field OUT_EQ_Q{"out_eq_q", &OUTPUT_BLOCKS, 608, 1, OUTPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field OUT_EQ_TYPE{"out_eq_type",   &OUTPUT_BLOCKS, 609, 1,
                                   OUTPUT_EQ_BANDS, EQ_STRIDE};
inline constexpr Field OUT_LIM_RATIO{"out_lim_ratio", &OUTPUT_BLOCKS, 658, 2};
inline constexpr Field OUT_LIM_ATTACK{"out_lim_attack", &OUTPUT_BLOCKS, 660, 2};
inline constexpr Field OUT_LIM_RELEASE{"out_lim_release", &OUTPUT_BLOCKS, 662, 2};
inline constexpr Field OUT_LIM_KNEE{"out_lim_knee", &OUTPUT_BLOCKS, 664, 2};
inline constexpr Field OUT_LIM_THRESH{"out_lim_thresh", &OUTPUT_BLOCKS, 666, 2};  // >= 220: off
inline constexpr Field OUT_GAIN{"out_gain", &OUTPUT_BLOCKS, 668, 2};
inline constexpr Field OUT_POLARITY{"out_polarity", &OUTPUT_BLOCKS, 670, 1};
inline constexpr Field OUT_UNUSED_4{"out_unused_4", &OUTPUT_BLOCKS, 671, 1};
inline constexpr Field OUT_DELAY{"out_delay", &OUTPUT_BLOCKS, 672, 2};
inline constexpr Field OUT_LINK{"out_link", &OUTPUT_BLOCKS, 674, 1};
inline constexpr Field OUT_UNUSED_5{"out_unused_5", &OUTPUT_BLOCKS, 675, 1};

// ---- global area ----
inline constexpr Field IN_MUTE{"in_mute", &ONCE, 1432, 2};    // bit i: input i+1
inline constexpr Field OUT_MUTE{"out_mute", &ONCE, 1434, 2};  // bit j: output j+1
inline constexpr Field IN_EQ_BYPASS{"in_eq_bypass", &ONCE, 1436, 2, INPUT_COUNT, 2};  // per input
inline constexpr Field OUT_EQ_BYPASS{"out_eq_bypass", &ONCE, 1444, 2,
                                     OUTPUT_COUNT,    2};  // per output

// ---- after the global area: only in files, never decoded from an image ----
inline constexpr Field FIR_NAME{"fir_name", &ONCE, 1460, 8, 12, 8};
inline constexpr Field UNUSED_FIR_GAP{"unused_fir_gap", &ONCE, 1556, 2};
inline constexpr Field FIR_BLOCK_HEAD{"fir_block_head", &ONCE, 1558, 42};  // taps go on in the file

// Every field above, in image order; together they tile the whole image.
inline constexpr auto ALL = std::to_array<const Field*>({
    &HEAD,           &IN_NAME,         &IN_GATE_ATTACK, &IN_GATE_RELEASE, &IN_GATE_HOLD,
    &IN_GATE_THRESH, &IN_UNUSED_1,     &IN_EQ_GAIN,     &IN_EQ_FREQ,      &IN_EQ_Q,
    &IN_EQ_TYPE,     &IN_COMP_RATIO,   &IN_COMP_ATTACK, &IN_COMP_RELEASE, &IN_COMP_KNEE,
    &IN_COMP_THRESH, &IN_COMP_FIXED,   &IN_COMP_TYPE,   &IN_UNUSED_2,     &IN_GAIN,
    &IN_POLARITY,    &IN_UNUSED_3,     &IN_DELAY,       &IN_LINK,         &IN_UNUSED_4,
    &OUT_NAME,       &OUT_ROUTING,     &OUT_UNUSED_1,   &OUT_MIX_LEVEL,   &OUT_UNUSED_2,
    &OUT_HPF_FREQ,   &OUT_LPF_FREQ,    &OUT_HPF_SLOPE,  &OUT_LPF_SLOPE,   &OUT_UNUSED_3,
    &OUT_EQ_GAIN,    &OUT_EQ_FREQ,     &OUT_EQ_Q,       &OUT_EQ_TYPE,     &OUT_LIM_RATIO,
    &OUT_LIM_ATTACK, &OUT_LIM_RELEASE, &OUT_LIM_KNEE,   &OUT_LIM_THRESH,  &OUT_GAIN,
    &OUT_POLARITY,   &OUT_UNUSED_4,    &OUT_DELAY,      &OUT_LINK,        &OUT_UNUSED_5,
    &IN_MUTE,        &OUT_MUTE,        &IN_EQ_BYPASS,   &OUT_EQ_BYPASS,   &FIR_NAME,
    &UNUSED_FIR_GAP, &FIR_BLOCK_HEAD,
});

}  // namespace field
}  // namespace d73
