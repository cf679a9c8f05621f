#pragma once
// The handshake on a freshly opened stream: the opening requests, the preset names, the
// fixed requests, every state block and the ready request, each answered or waited out.

#include <functional>
#include <stop_token>

#include "session/link.hpp"
#include "session/session_mirror.hpp"
#include "session/stream.hpp"
#include "session/timing.hpp"

namespace d73 {

// Told after each of the handshake's requests has had its answer: `done` of `total` (69),
// starting with 0 once the connection is open.
using HandshakeProgress = std::function<void(int done, int total)>;
inline constexpr int HANDSHAKE_REQUESTS = 69;

// Runs the whole handshake on stream, writing through link. Stores the preset names in the
// live state once all are asked, and the image read (decoded at once) before the ready
// request. Throws SocketError when the stream fails or stop is requested.
void run_handshake(Link& link, Stream& stream, SessionMirror& mirror, const Timing& timing,
                   const std::stop_token& stop, const HandshakeProgress& progress);

}  // namespace d73
