#pragma once
// The StateImage, a mirror of the unit's parameter memory, and the decoders that read
// the live state's channel fields from it. Pure: image in, LiveState fields out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/frame.hpp"
#include "prs/live_preset.hpp"
#include "session/live_state.hpp"

namespace d73 {

inline constexpr std::size_t STATE_BLOCKS = 32;
static_assert(STATE_IMAGE_LEN == STATE_BLOCKS * STATE_BLOCK_LEN);  // 1600, shared with the preset reader

using StateImage = std::array<std::uint8_t, STATE_IMAGE_LEN>;

// Image offsets (file offset - 14).
inline constexpr std::size_t IMG_INPUT_NAME = 16;
inline constexpr std::size_t IMG_INPUT_STRIDE = 138;
inline constexpr std::size_t IMG_INPUT_GAIN = 146;
inline constexpr std::size_t IMG_INPUT_POLARITY = 148;
inline constexpr std::size_t IMG_INPUT_DELAY = 150;
inline constexpr std::size_t IMG_OUTPUT_NAME = 568;
inline constexpr std::size_t IMG_OUTPUT_STRIDE = 108;
inline constexpr std::size_t IMG_OUTPUT_ROUTING = 576;
inline constexpr std::size_t IMG_OUTPUT_GAIN = 668;
inline constexpr std::size_t IMG_OUTPUT_POLARITY = 670;
inline constexpr std::size_t IMG_OUTPUT_DELAY = 672;
inline constexpr std::size_t IMG_INPUT_MUTE = 1432;
inline constexpr std::size_t IMG_OUTPUT_MUTE = 1434;
inline constexpr std::size_t CHANNEL_NAME_LEN = 8;

// The 8-byte channel name at offset, when it passes the acceptance test.
std::optional<std::string> read_name(ByteView image, std::size_t offset);

// Stores every accepted channel name and logs "  Input {n} name: {name}" /
// "  Output {n} name: {name}".
void _parse_names(ByteView image, LiveState& state);
// Stores gain, polarity, delay, mute and routing of every channel (no live-preset step).
void _parse_params(ByteView image, LiveState& state);

}  // namespace d73
