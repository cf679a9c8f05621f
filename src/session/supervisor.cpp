#include "session/supervisor.hpp"

#include "common/hex.hpp"
#include "common/log.hpp"
#include "protocol/command_codes.hpp"
#include "session/meters.hpp"
#include "session/wait.hpp"

namespace d73 {

namespace {
constexpr std::size_t RX_CHUNK = 512;
}  // namespace

Supervisor::Supervisor(Link& link, SessionMirror& mirror, const Timing& timing, Send send,
                       Reconnect reconnect, Turn turn, MetersSeen meters_seen)
    : link_(link),
      mirror_(mirror),
      timing_(timing),
      send_(std::move(send)),
      reconnect_(std::move(reconnect)),
      turn_(std::move(turn)),
      meters_seen_(std::move(meters_seen)) {}

void Supervisor::keepalive_loop(const std::stop_token& stop) {
    const Bytes keepalive = build_packet(cmd::KEEPALIVE);
    while (!stop.stop_requested()) {
        if (link_.connected()) {
            // The send itself looks at the pause, in the frame's turn: a check made here
            // could be stale by the time the frame would go out.
            StreamPtr used = link_.stream();
            // Only a write that failed is the unit's doing; a keep-alive refused while a new
            // handshake holds commands back tried nothing.
            const Link::KeepAlive sent = send_(keepalive);
            if (sent == Link::KeepAlive::failed) {
                log::info("Heartbeat failed \u2014 will reconnect...");
                link_.drop_if(used);
            } else if (sent == Link::KeepAlive::sent && turn_) {
                turn_();
            }
        } else if (!link_.rx_paused()) {
            log::info("Attempting reconnect...");
            reconnect_(stop);
        }
        sleep_unless_stopped(timing_.heartbeat_interval, stop);
    }
}

void Supervisor::receive_loop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        StreamPtr sock;
        Stream::ReadResult r{Stream::ReadStatus::timeout, {}};
        bool failed = false;
        {
            // The turn ends with the read, before anything else: a task pausing the loop
            // waits for exactly this.
            Link::ReadTurn turn(link_);
            sock = turn.stream();
            if (sock) {
                try {
                    r = sock->read(RX_CHUNK);
                } catch (const std::exception&) {
                    failed = true;
                }
            }
        }
        if (!sock) {
            sleep_unless_stopped(timing_.receive_idle, stop);
        } else if (failed) {
            // A broken connection shows at the next keep-alive; pausing keeps this loop
            // from spinning on a stream that fails at once.
            sleep_unless_stopped(timing_.receive_error_pause, stop);
        } else if (r.status == Stream::ReadStatus::closed) {
            // A stream that a new handshake replaced also reads as closed: not the unit.
            // Nor is an end that came while a task held the stream: a unit that serves
            // one connection drops the old one as a handshake opens the new one, before
            // the new one is ours. A real end shows again at the next read.
            if (link_.stream() == sock && !link_.rx_paused()) {
                log::info("DSP closed connection");
                link_.drop_if(sock);
            }
        } else if (r.status == Stream::ReadStatus::data) {
            if (log::frames_kept()) log::frame("RECV  " + hex(r.bytes));
            append_received(rxbuf_, r.bytes);
            if (auto meters = parse_meters(rxbuf_)) {
                mirror_.update([&](LiveState& s) { s.meters = *meters; });
                if (meters_seen_) meters_seen_(*meters);
            }
        }
    }
}

}  // namespace d73
