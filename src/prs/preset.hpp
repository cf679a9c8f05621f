#pragma once
// The typed preset: every named field of the parameter image as the raw value it holds,
// decoded from bytes and patched back into bytes through the field table (prs/fields.hpp).
// Values stay raw so that a decode followed by a patch gives the same bytes; the JSON forms
// (the reader's record, the page's shape) convert them at the edge. Uninterpreted bytes are
// not held, and a patch leaves them as they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/frame.hpp"
#include "prs/fields.hpp"

namespace d73 {

using NameField = std::array<std::uint8_t, 8>;  // Latin-1, NUL-padded

struct EqBand {
    std::uint16_t gain = 0;
    std::uint16_t freq = 0;
    std::uint8_t q = 0;
    std::uint8_t type = 0;
    bool operator==(const EqBand&) const = default;
};

struct Gate {
    std::uint16_t attack = 0, release = 0, hold = 0, threshold = 0;
    bool operator==(const Gate&) const = default;
};

// The compressor and the limiter store the same five values in the same order.
struct Dynamics {
    std::uint16_t ratio = 0, attack = 0, release = 0, knee = 0, threshold = 0;
    bool operator==(const Dynamics&) const = default;
};

struct Compressor : Dynamics {
    std::uint8_t type = 0;
    bool operator==(const Compressor&) const = default;
};

struct Crossover {
    std::uint16_t hpf_freq = 0, lpf_freq = 0;
    std::uint8_t hpf_slope = 0, lpf_slope = 0;
    bool operator==(const Crossover&) const = default;
};

using Limiter = Dynamics;

// What inputs and outputs both have.
struct Channel {
    NameField name{};
    std::uint16_t gain = 0;
    std::uint8_t polarity = 0;
    std::uint16_t delay = 0;
    std::uint8_t link = 0;
    bool operator==(const Channel&) const = default;
};

struct InputChannel : Channel {
    Gate gate;
    std::array<EqBand, field::IN_EQ_GAIN.items> eq{};
    Compressor comp;
    bool operator==(const InputChannel&) const = default;
};

struct OutputChannel : Channel {
    std::uint8_t routing = 0;
    std::array<std::uint16_t, field::OUT_MIX_LEVEL.items> mix{};
    Crossover xover;
    std::array<EqBand, field::OUT_EQ_GAIN.items> eq{};
    Limiter limiter;
    bool operator==(const OutputChannel&) const = default;
};

struct Preset {
    std::array<InputChannel, INPUT_BLOCKS.count> inputs{};
    std::array<OutputChannel, OUTPUT_BLOCKS.count> outputs{};
    std::uint16_t in_mute = 0;                                            // bit i: input i+1
    std::uint16_t out_mute = 0;                                           // bit j: output j+1
    std::array<std::uint16_t, field::IN_EQ_BYPASS.items> in_eq_bypass{};  // bit b: band b+1
    std::array<std::uint16_t, field::OUT_EQ_BYPASS.items> out_eq_bypass{};
    bool operator==(const Preset&) const = default;
};

// One channel whose block starts at `block_at` in `buf` (any buffer with the block layout:
// an image, or a file at file offsets). Bytes beyond the buffer read as 0.
InputChannel decode_input(ByteView buf, std::size_t block_at);
OutputChannel decode_output(ByteView buf, std::size_t block_at);

// The whole image (1600 bytes; a shorter one reads as padded with zeros).
Preset decode_preset(ByteView image);

// Writes every field of `preset` into `image`, which must hold the channel blocks and the
// global area (at least 1460 bytes).
void patch_preset(const Preset& preset, std::span<std::uint8_t> image);

// The text of a name field, up to its first NUL, Latin-1 to UTF-8.
std::string name_text(const NameField& name);

inline bool bit_set(unsigned word, std::size_t n) {
    return n < 16 && ((word >> n) & 1u) != 0;
}

}  // namespace d73
