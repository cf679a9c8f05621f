#pragma once
// The handshake on a freshly opened stream: the opening requests, the preset names, the
// fixed requests, every state block and the ready request, each answered or waited out.

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "session/link.hpp"
#include "session/session_mirror.hpp"
#include "session/stream.hpp"
#include "session/timing.hpp"

namespace d73 {

// Told after each of the handshake's requests has had its answer: `done` of `total` (69),
// starting with 0 once the connection is open.
using HandshakeProgress = std::function<void(int done, int total)>;
inline constexpr int HANDSHAKE_REQUESTS = 69;

// The unit took the connection but answered none of the state-block requests: nothing it
// would show is known, so the handshake fails.
class UnitSilent : public std::runtime_error {
  public:
    UnitSilent();
};

// Runs the whole handshake on stream, writing through link. Once the state blocks are
// asked, stores the preset names and the image read (decoded at once), before the ready
// request. Returns the blocks that did not come. Throws SocketError when the stream fails
// or stop is requested, UnitSilent when no block came. `heard` is told once, at the first
// bytes from the unit.
std::vector<int> run_handshake(Link& link, Stream& stream, SessionMirror& mirror,
                               const Timing& timing, const std::stop_token& stop,
                               const HandshakeProgress& progress,
                               const std::function<void()>& heard = {});

}  // namespace d73
