#include "common/log.hpp"
#include "session/dsp_connection.hpp"
#include "session/meters.hpp"
#include "session/wait.hpp"

namespace d73 {

namespace {
constexpr std::size_t RX_CHUNK = 512;
}  // namespace

void DSPConnection::heartbeat_loop(std::stop_token stop) {
    const Bytes keepalive = build_packet(0x40);
    while (!stop.stop_requested()) {
        if (!rx_paused()) {
            if (connected_.load()) {
                SocketPtr used = socket();
                if (!send(keepalive)) {
                    log::info("Heartbeat failed \u2014 will reconnect...");
                    _disconnect_if(used);
                }
            } else {
                log::info("Attempting reconnect...");
                _connect(stop, true);
            }
        }
        _sleep(timing_.heartbeat_interval, stop);
    }
}

void DSPConnection::receive_loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        SocketPtr sock = socket();
        if (!sock || !connected_.load() || rx_paused()) {
            _sleep(timing_.receive_idle, stop);
            continue;
        }
        try {
            auto r = sock->read(RX_CHUNK);
            if (r.status == Socket::ReadStatus::closed) {
                // A socket that a new handshake replaced also reads as closed: not the unit.
                // Nor is an end that came while a task held the socket: a unit that serves
                // one connection drops the old one as a handshake opens the new one, before
                // the new one is ours. A real end shows again at the next read.
                if (socket() == sock && !rx_paused()) {
                    log::info("DSP closed connection");
                    _disconnect_if(sock);
                }
            } else if (r.status == Socket::ReadStatus::data) {
                log::info("RECV  " + log::hex(r.bytes));
                _append_received(_rxbuf, r.bytes);
                if (auto meters = _parse_meters(_rxbuf)) _set_meters(*meters);
            }
        } catch (const std::exception&) {
            // A broken connection shows at the next keep-alive; pausing keeps this loop
            // from spinning on a socket that fails at once.
            _sleep(timing_.receive_error_pause, stop);
        }
    }
}

}  // namespace d73
