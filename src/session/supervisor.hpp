#pragma once
// The background loops of a session: the keep-alive (which also reconnects) and the
// receive loop that reads meters and notices the unit closing.

#include <functional>
#include <stop_token>

#include "protocol/frame.hpp"
#include "session/link.hpp"
#include "session/session_mirror.hpp"
#include "session/timing.hpp"

namespace d73 {

class Supervisor {
  public:
    // The keep-alive's send, asked every turn while connected; it holds the frame back
    // (paused) while the rx pause is taken, deciding in the frame's own turn.
    using Send = std::function<Link::KeepAlive(ByteView frame)>;
    // A handshake that runs only while still not connected.
    using Reconnect = std::function<void(const std::stop_token& stop)>;

    // Told on each turn of the keep-alive loop after a keep-alive went out.
    using Turn = std::function<void()>;

    Supervisor(Link& link, SessionMirror& mirror, const Timing& timing, Send send,
               Reconnect reconnect, Turn turn = {});
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // Both run until stop is requested, each on a thread of its own.
    void keepalive_loop(const std::stop_token& stop);
    void receive_loop(const std::stop_token& stop);

  private:
    Link& link_;
    SessionMirror& mirror_;
    const Timing& timing_;
    const Send send_;
    const Reconnect reconnect_;
    const Turn turn_;
    Bytes rxbuf_;  // receive loop only
};

}  // namespace d73
