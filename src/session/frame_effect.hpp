#pragma once
// The effect of a control frame on the StateImage, applied the way the unit applies it to its
// memory, so the session's picture follows every command between reads. Pure.

#include "protocol/frame.hpp"
#include "session/state_image.hpp"

namespace d73 {

// Applies one frame as built by build_packet. Edits of a linked channel change every member
// of its group (names, routing and mix levels stay per channel, as the unit keeps them).
// Returns whether the image holds the frame's effect; frames it does not hold (recall,
// store, preset name, generator, I/O mode, whole-EQ bypass, requests) leave it unchanged.
bool apply_frame(StateImage& image, ByteView frame);

}  // namespace d73
