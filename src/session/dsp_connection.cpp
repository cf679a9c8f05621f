#include "session/dsp_connection.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

#include "common/log.hpp"
#include "session/mirror.hpp"
#include "session/preset_name.hpp"
#include "session/requests.hpp"
#include "session/wait.hpp"

namespace d73 {

namespace {

constexpr std::size_t READ_CHUNK = 512;
constexpr std::uint8_t OPENING_REQUESTS[] = {0x10, 0x13, 0x2C, 0x22, 0x14};
constexpr int PRESET_NAME_COUNT = 19;
constexpr std::size_t PRESET_NAME_LEN = 14;

void _check_stop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw SocketError("stopped");
}

// Reads until the unit stays silent for one read timeout or closes; keeps the bytes when
// asked. Any other read failure ends the handshake.
Bytes _read_until_quiet(Socket& sock, bool keep, const std::stop_token& stop) {
    Bytes run;
    for (;;) {
        _check_stop(stop);
        auto r = sock.read(READ_CHUNK);
        if (r.status != Socket::ReadStatus::data) return run;
        if (keep) run.insert(run.end(), r.bytes.begin(), r.bytes.end());
    }
}

void _wait(Seconds d, const std::stop_token& stop) {
    if (!_sleep(d, stop)) throw SocketError("stopped");
}

}  // namespace

DSPConnection::DSPConnection(std::shared_ptr<UnitAddress> address, Timing timing)
    : timing_(timing),
      address_(std::move(address)),
      pacer_(timing_.frame_gap),
      state_(_default_state(address_->host())) {}

DSPConnection::~DSPConnection() {
    std::lock_guard lock(lock_);
    if (sock_) sock_->shutdown();
}

// --- rx pause ---------------------------------------------------------------------------

DSPConnection::RxPause::RxPause(DSPConnection& dsp) : dsp_(&dsp) { dsp_->rx_pause_.fetch_add(1); }
DSPConnection::RxPause::RxPause(RxPause&& other) noexcept : dsp_(other.dsp_) { other.dsp_ = nullptr; }
DSPConnection::RxPause::~RxPause() {
    if (dsp_) dsp_->rx_pause_.fetch_sub(1);
}

// --- read window ------------------------------------------------------------------------

DSPConnection::ReadWindow::ReadWindow(DSPConnection& dsp) : dsp_(dsp) {
    std::lock_guard lock(dsp_.image_mutex_);
    since_ = dsp_.image_seq_;
    image_ = dsp_._raw_state;
    ++dsp_.journal_readers_;
}

DSPConnection::ReadWindow::~ReadWindow() {
    std::lock_guard lock(dsp_.image_mutex_);
    if (--dsp_.journal_readers_ == 0) dsp_.journal_.clear();
}

// --- state access -----------------------------------------------------------------------

LiveState DSPConnection::state() const {
    std::lock_guard lock(state_mutex_);
    return state_;
}

nlohmann::ordered_json DSPConnection::state_json() const { return to_json(state()); }

nlohmann::ordered_json DSPConnection::meters_json() const {
    Meters m;
    {
        std::lock_guard lock(state_mutex_);
        m = state_.meters;
    }
    return to_json(m);
}

nlohmann::ordered_json DSPConnection::live_preset() const {
    StateImage image;
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(image_mutex_);
        if (live_seq_ >= image_seq_) return _live_preset;
        image = _raw_state;
        seq = image_seq_;
    }
    _live_preset_step(image, seq);
    std::lock_guard lock(image_mutex_);
    return _live_preset;
}

std::uint64_t DSPConnection::_bump_image_seq() {
    live_version_.store(++image_seq_);
    return image_seq_;
}

std::vector<int> DSPConnection::last_missed() const {
    std::lock_guard lock(image_mutex_);
    return _last_missed;
}

StateImage DSPConnection::raw_state() const {
    std::lock_guard lock(image_mutex_);
    return _raw_state;
}

void DSPConnection::set_ip(std::string ip) {
    _update_state([&](LiveState& s) { s.ip = std::move(ip); });
}

std::filesystem::path DSPConnection::prs_template() const {
    std::lock_guard lock(template_mutex_);
    return _prs_template;
}

void DSPConnection::set_prs_template(std::filesystem::path path) {
    std::lock_guard lock(template_mutex_);
    _prs_template = std::move(path);
}

SocketPtr DSPConnection::socket() const {
    std::lock_guard lock(lock_);
    return sock_;
}

void DSPConnection::_set_connected_locked(bool value) {
    connected_.store(value);
    _update_state([&](LiveState& s) { s.connected = value; });
}

void DSPConnection::_set_meters(const Meters& meters) {
    _update_state([&](LiveState& s) { s.meters = meters; });
}

// --- image and decoders -----------------------------------------------------------------

std::uint64_t DSPConnection::_store_image(StateImage& image, std::uint64_t since) {
    std::lock_guard lock(image_mutex_);
    for (const auto& entry : journal_) {
        if (entry.seq > since) apply_frame(image, entry.frame);
    }
    _raw_state = image;
    return _bump_image_seq();
}

void DSPConnection::_parse_names(const StateImage& image) {
    _update_state([&](LiveState& s) { d73::_parse_names(image, s); });
}

void DSPConnection::_parse_params(const StateImage& image, std::uint64_t seq) {
    _update_state([&](LiveState& s) { d73::_parse_params(image, s); });
    _live_preset_step(image, seq);
}

void DSPConnection::_decode_image(const StateImage& image, std::uint64_t seq) {
    _parse_names(image);
    _parse_params(image, seq);
}

// --- connection -------------------------------------------------------------------------

void DSPConnection::_write_locked(Socket& sock, ByteView frame) {
    pacer_.run([] { return true; },
               [&] {
                   std::lock_guard lock(lock_);
                   sock.send_all(frame);
                   return true;
               });
}

bool DSPConnection::connect(const HandshakeProgress& progress) { return _connect({}, false, progress); }

bool DSPConnection::_connect(const std::stop_token& stop, bool only_if_unconnected,
                             const HandshakeProgress& progress) {
    std::lock_guard handshake(handshake_mutex_);
    // A keep-alive turn that queued behind another handshake has nothing left to do.
    if (only_if_unconnected && connected_.load()) return true;
    std::optional<RxPause> pause(std::in_place, *this);
    const auto [host, port] = address_->get();
    try {
        SocketPtr sock = Socket::connect_to(host, port, timing_.connect_timeout);
        sock->set_timeout(timing_.handshake_read_timeout);
        {
            std::lock_guard lock(lock_);
            if (sock_) sock_->shutdown();
            sock_ = sock;
            accepting_.store(false);
        }
        _handshake(sock, stop, progress);
        {
            std::lock_guard lock(lock_);
            _set_connected_locked(true);
            accepting_.store(sock_ == sock);
        }
        pause.reset();
        log::info("Connected to DSP at " + host + ":" + std::to_string(port) + " \u2014 handshake complete");
        return true;
    } catch (const std::exception& e) {
        pause.reset();
        log::warning(std::string("Connection failed: ") + e.what());
        std::lock_guard lock(lock_);
        _set_connected_locked(false);
        return false;
    }
}

void DSPConnection::_handshake(const SocketPtr& sock, const std::stop_token& stop,
                               const HandshakeProgress& progress) {
    int done = 0;
    auto answered = [&] {
        if (progress) progress(done, HANDSHAKE_REQUESTS);
        ++done;
    };
    _read_until_quiet(*sock, false, stop);
    answered();

    for (std::uint8_t code : OPENING_REQUESTS) {
        _write_locked(*sock, build_packet(code));
        _wait(timing_.request_wait, stop);
        _read_until_quiet(*sock, false, stop);
        answered();
    }

    std::vector<std::string> names(PRESET_NAME_COUNT);
    for (int i = 0; i < PRESET_NAME_COUNT; ++i) {
        _write_locked(*sock, build_packet(0x29, {i}));
        _wait(timing_.request_wait, stop);
        Bytes run = _read_until_quiet(*sock, true, stop);
        if (auto name = find_name_reply(run, static_cast<std::uint8_t>(i))) {
            if (name->size() > PRESET_NAME_LEN) name->resize(PRESET_NAME_LEN);
            names[static_cast<std::size_t>(i)] = decode_preset_name(*name);
        }
        answered();
    }
    _update_state([&](LiveState& s) { s.preset_names = names; });

    for (long long v : OFFSET_REQUESTS) {
        _write_locked(*sock, build_packet(0x56, {0, v & 0xFF, (v >> 8) & 0xFF}));
        _wait(timing_.request_wait, stop);
        _read_until_quiet(*sock, false, stop);
        answered();
    }

    StateImage image{};
    for (int i = 0; i < static_cast<int>(STATE_BLOCKS); ++i) {
        _write_locked(*sock, build_packet(0x27, {i}));
        _wait(timing_.request_wait, stop);
        Bytes run = _read_until_quiet(*sock, true, stop);
        if (auto block = find_block_reply(run, static_cast<std::uint8_t>(i))) {
            std::copy_n(block->begin(), STATE_BLOCK_LEN, image.begin() + STATE_BLOCK_LEN * static_cast<std::size_t>(i));
        }
        answered();
    }
    // No control frame goes out during a handshake, so nothing is laid over its image.
    _decode_image(image, _store_image(image, std::numeric_limits<std::uint64_t>::max()));

    _write_locked(*sock, build_packet(0x12));
    _wait(timing_.ready_wait, stop);
    _read_until_quiet(*sock, false, stop);
    answered();
}

void DSPConnection::disconnect() {
    std::lock_guard lock(lock_);
    if (sock_) {
        sock_->shutdown();
        sock_.reset();
    }
    _set_connected_locked(false);
    accepting_.store(false);
}

void DSPConnection::_disconnect_if(const SocketPtr& expected) {
    std::lock_guard lock(lock_);
    if (sock_ && sock_ != expected) return;
    if (sock_) {
        sock_->shutdown();
        sock_.reset();
    }
    _set_connected_locked(false);
    accepting_.store(false);
}

bool DSPConnection::reconnect() {
    RxPause pause(*this);
    disconnect();
    std::this_thread::sleep_for(timing_.reconnect_gap);
    return connect();
}

bool DSPConnection::send(ByteView frame) {
    auto open = [this] { return connected_.load() && accepting_.load(); };
    if (!open()) return false;
    return pacer_.run(open, [&] { return _write_and_mirror(frame); });
}

bool DSPConnection::_write_and_mirror(ByteView frame) {
    std::lock_guard lock(lock_);
    if (!connected_.load() || !accepting_.load() || !sock_) return false;
    try {
        sock_->send_all(frame);
    } catch (const std::exception& e) {
        log::warning(std::string("Send failed: ") + e.what());
        _set_connected_locked(false);
        accepting_.store(false);
        sock_->shutdown();
        sock_.reset();
        return false;
    }
    log::info("SENT  " + log::hex(frame));
    std::lock_guard image_lock(image_mutex_);
    if (apply_frame(_raw_state, frame)) {
        const std::uint64_t seq = _bump_image_seq();
        if (journal_readers_ > 0) journal_.push_back({seq, Bytes(frame.begin(), frame.end())});
    }
    return true;
}

}  // namespace d73
