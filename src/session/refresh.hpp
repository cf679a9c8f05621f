#pragma once
// The refresh: a new image of the unit's memory, harvested from its broadcasts and completed
// by polls, read on the link's stream while the receive loop keeps away.

#include <vector>

#include "session/link.hpp"
#include "session/session_mirror.hpp"
#include "session/timing.hpp"

namespace d73 {

// False when not connected or when the read fails ("State refresh failed: ..."); otherwise
// stores the image and the blocks it missed in the mirror and decodes it.
bool refresh_image(Link& link, SessionMirror& mirror, const Timing& timing);

// Polls block i on sock, up to three attempts, and copies it into work; false when it did not
// come. Throws when a request cannot be written.
bool poll_block(Link& link, Stream& sock, int i, const Timing& timing, StateImage& work);

// Reads only the given blocks, as the refresh polls them, and stores them in the mirror with
// the frames sent meanwhile laid over them. False when not connected, when the read failed
// ("State check failed: ...") or when a block did not come (it keeps its previous bytes).
bool read_blocks(Link& link, SessionMirror& mirror, const Timing& timing,
                 const std::vector<int>& blocks);

}  // namespace d73
