#pragma once
// The refresh: a new image of the unit's memory, harvested from its broadcasts and completed
// by polls, read on the link's stream while the receive loop keeps away.

#include "session/link.hpp"
#include "session/session_mirror.hpp"
#include "session/timing.hpp"

namespace d73 {

// False when not connected or when the read fails ("State refresh failed: ..."); otherwise
// stores the image and the blocks it missed in the mirror and decodes it.
bool refresh_image(Link& link, SessionMirror& mirror, const Timing& timing);

}  // namespace d73
