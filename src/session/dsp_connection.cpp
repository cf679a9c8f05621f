/*
 * Joins the parts of the session and wires their callbacks to each other. Control frames leave
 * through send(), which also records them in the mirror, or only records them when offline. open()
 * runs each handshake, for callers and for the keep-alive loop alike, and reports its course to
 * the watch. Reads of the unit's state take read_mutex_ so that they do not mix their answers,
 * while handshakes take turns on handshake_mutex_.
 */
#include "session/dsp_connection.hpp"

#include <limits>
#include <numeric>
#include <optional>
#include <thread>

#include "common/log.hpp"
#include "session/refresh.hpp"
#include "session/reread.hpp"

namespace d73 {

// Members are set up in the order the class declares them, so mirror_ can ask address_ for the
// host; the parameter of nearly the same name has been moved from by then.
DSPConnection::DSPConnection(std::shared_ptr<UnitAddress> address, Timing timing,
                             Connector connector)
    : timing_(timing),
      address_(std::move(address)),
      connector_(std::move(connector)),
      mirror_(address_->host()),
      watch_(timing_.elsewhere_window, timing_.elsewhere_losses),
      link_(timing_.frame_gap,
            [this](bool value) {
                mirror_.update([&](LiveState& s) { s.connected = value; });
                // Only a fall to unconnected goes to the watch from here. A success reaches it
                // from open(), once the handshake has run to its end.
                if (!value) {
                    watch_.dropped(ConnectionWatch::Clock::now());
                    note_link(EventKind::lost);
                }
            }),
      supervisor_(
          link_, mirror_, timing_,
          [this](ByteView frame) {
              return link_.send_unless_paused(frame, [this](ByteView sent) { record_sent(sent); });
          },
          [this](const std::stop_token& stop) { open(stop, true, {}); },
          [this] { rereader_.turn(Rereader::Clock::now()); },
          [this](const Meters& meters) { note_meters(meters); }),
      rereader_(timing_, mirror_,
                [this](int block) {
                    // A read under way (a refresh, a check) brings the blocks it can itself.
                    // So does a task that holds the stream: the turn comes again.
                    std::unique_lock reading(read_mutex_, std::try_to_lock);
                    if (!reading || link_.rx_paused()) return true;
                    const bool got = reread_block(link_, mirror_, timing_, block);
                    after_read(true);
                    return got;
                }),
      edit_check_(timing_.edit_check_settle,
                  [this](const std::set<int>& blocks) { check_blocks(blocks); }) {}

// --- state access -----------------------------------------------------------------------

LiveState DSPConnection::state() const {
    return mirror_.state();
}

Meters DSPConnection::meters() const {
    return mirror_.meters();
}

std::optional<LivePreset> DSPConnection::live_preset() const {
    return mirror_.live_preset();
}

std::vector<int> DSPConnection::last_missed() const {
    return mirror_.last_missed();
}

// The watch knows the phase, progress and error but leaves both unread lists empty; the mirror
// supplies them.
ConnectionStatus DSPConnection::connection_status() const {
    ConnectionStatus status = watch_.status();
    status.unread_blocks = mirror_.unread();
    status.unread = mirror_.state().unread;
    return status;
}

StateImage DSPConnection::raw_state() const {
    return mirror_.image();
}

// Changes only the address shown in LiveState; open() takes the one it connects to from address_.
void DSPConnection::set_ip(std::string ip) {
    mirror_.update([&](LiveState& s) { s.ip = std::move(ip); });
}

std::filesystem::path DSPConnection::prs_template() const {
    std::lock_guard lock(template_mutex_);
    return prs_template_;
}

void DSPConnection::set_prs_template(std::filesystem::path path) {
    std::lock_guard lock(template_mutex_);
    prs_template_ = std::move(path);
}

// --- connection -------------------------------------------------------------------------

bool DSPConnection::connect(const HandshakeProgress& progress) {
    return open({}, false, progress);
}

bool DSPConnection::open(const std::stop_token& stop, bool only_if_unconnected,
                         const HandshakeProgress& progress) {
    std::lock_guard handshake(handshake_mutex_);
    // A keep-alive turn that queued behind another handshake has nothing left to do.
    if (only_if_unconnected && link_.connected()) return true;
    // Commands are held off before the new stream exists, so none can slip in among the
    // handshake's requests.
    link_.hold_commands();
    // Keeps the receive loop off the stream while the handshake reads its own answers. It is
    // optional so that reset() can end the pause before after_handshake() runs.
    std::optional<RxPause> pause(std::in_place, link_);
    // Host and port are taken once, so the log line and after_handshake() name the address really
    // used, even if it is changed meanwhile.
    const auto [host, port] = address_->get();
    bool opened = false;
    HandshakeEnd end = HandshakeEnd::lost;
    std::string error;
    try {
        StreamPtr stream = connector_(host, port, timing_.connect_timeout);
        stream->set_timeout(timing_.handshake_read_timeout);
        opened = true;
        watch_.opened(HANDSHAKE_REQUESTS);
        link_.attach(stream);
        run_handshake(
            link_, *stream, mirror_, timing_, stop,
            [&](int done, int total) {
                watch_.progress(done, total);
                if (progress) progress(done, total);
            },
            [this] { watch_.heard(); });
        link_.ready(stream);
        watch_.ended(HandshakeEnd::done, {}, ConnectionWatch::Clock::now());
        pause.reset();
        log::info("Connected to DSP at " + host + ":" + std::to_string(port) +
                  " \u2014 handshake complete");
        after_handshake(host);
        return true;
    } catch (const UnitSilent& e) {
        // This handler has to stay ahead of the general one, or a silent unit would be reported as
        // a lost connection and add to the watch's losses.
        end = HandshakeEnd::silent;
        error = e.what();
        note_link(EventKind::not_answering, error);
    } catch (const std::exception& e) {
        // An exception from the connector leaves opened false and means unreachable; one thrown
        // while the handshake runs means the connection was lost.
        end = opened ? HandshakeEnd::lost : HandshakeEnd::unreachable;
        error = e.what();
    }
    pause.reset();
    log::warning("Connection failed: " + error);
    link_.mark_unconnected();
    watch_.ended(end, error, ConnectionWatch::Clock::now());
    return false;
}

void DSPConnection::disconnect() {
    link_.drop();
}

bool DSPConnection::reconnect() {
    // Spans the drop, the gap and the new handshake, so the keep-alive loop does not reconnect in
    // between. Pauses are counted, so the end of open()'s own pause does not lift this one.
    RxPause pause(link_);
    disconnect();
    std::this_thread::sleep_for(timing_.reconnect_gap);
    return connect();
}

bool DSPConnection::send(ByteView frame) {
    if (offline_.load()) {
        // Offline there is no stream to wait for: the frame is recorded as sent and the command
        // succeeds without a connection.
        record_sent(frame);
        return true;
    }
    return link_.send(frame, [this](ByteView sent) { record_sent(sent); });
}

void DSPConnection::hold_offline(const StateImage& image) {
    offline_.store(true);
    // Lists block numbers 0 to STATE_BLOCKS - 1, so the whole image counts as read and no block
    // stays unread.
    std::vector<int> every(STATE_BLOCKS);
    std::iota(every.begin(), every.end(), 0);
    // No frame was sent before it to lay over the image.
    mirror_.store_read(image, std::numeric_limits<std::uint64_t>::max(), SessionMirror::Read::fresh,
                       every);
}

bool DSPConnection::refresh_state() {
    // Two reads on one stream would take each other's answers.
    std::lock_guard reading(read_mutex_);
    // Asked before the read, because afterwards the blocks may be filled and after_read() could
    // not tell that this read brought the last of them. after_read() still runs under read_mutex_,
    // so nothing it calls on this thread may call refresh_state().
    const bool had_unread = !mirror_.unread().empty();
    const bool ok = refresh_image(link_, mirror_, timing_);
    after_read(had_unread);
    return ok;
}

// --- background loops -------------------------------------------------------------------

void DSPConnection::heartbeat_loop(std::stop_token stop) {
    // The rereader takes its turns on this thread.
    supervisor_.keepalive_loop(stop);
}

void DSPConnection::receive_loop(std::stop_token stop) {
    supervisor_.receive_loop(stop);
}

}  // namespace d73
