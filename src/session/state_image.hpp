#pragma once
// The StateImage, a mirror of the unit's parameter memory, and the decoders that read
// the live state's channel fields from it. Pure: image in, LiveState fields out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/frame.hpp"
#include "prs/fields.hpp"
#include "prs/live_preset.hpp"
#include "session/live_state.hpp"

namespace d73 {

inline constexpr std::size_t STATE_BLOCKS = 32;
static_assert(STATE_IMAGE_LEN ==
              STATE_BLOCKS * STATE_BLOCK_LEN);  // 1600, shared with the preset reader

using StateImage = std::array<std::uint8_t, STATE_IMAGE_LEN>;

// Where each field lies: prs/fields.hpp, in image offsets.

// The 8-byte channel name at offset, when it passes the acceptance test.
std::optional<std::string> read_name(ByteView image, std::size_t offset);

// Stores every accepted channel name and logs "  Input {n} name: {name}" /
// "  Output {n} name: {name}".
void parse_names(ByteView image, LiveState& state);
// Stores gain, polarity, delay, mute and routing of every channel (no live-preset step).
void parse_params(ByteView image, LiveState& state);

}  // namespace d73
