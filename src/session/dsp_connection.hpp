#pragma once
// DSPConnection: the one connection to the unit, as the rest of the program sees it. It
// composes the link (stream, pacing, rx pause), the mirror (live state, image, live
// preset), the handshake and the refresh, and the supervisor of the background loops, and
// frames every control command. Shared by the background loops and every HTTP request thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.hpp"
#include "protocol/vocab.hpp"
#include "prs/compare.hpp"
#include "session/connection_watch.hpp"
#include "session/edit_check.hpp"
#include "session/event_bus.hpp"
#include "session/expected.hpp"
#include "session/handshake.hpp"
#include "session/link.hpp"
#include "session/live_state.hpp"
#include "session/reread.hpp"
#include "session/session_mirror.hpp"
#include "session/state_image.hpp"
#include "session/stream.hpp"
#include "session/supervisor.hpp"
#include "session/timing.hpp"
#include "session/unit_address.hpp"

namespace d73 {

class DSPConnection {
  public:
    // ip of LiveState starts as the address's host at this moment. Streams to the unit come
    // from connector: TCP in the programs, a peer in memory in some tests.
    explicit DSPConnection(std::shared_ptr<UnitAddress> address, Timing timing = Timing::real(),
                           Connector connector = connect_tcp);
    DSPConnection(const DSPConnection&) = delete;
    DSPConnection& operator=(const DSPConnection&) = delete;

    // --- Connection -------------------------------------------------------------------
    // Told after each of the handshake's requests has had its answer: `done` of `total`
    // (69), starting with 0 once the connection is open.
    using HandshakeProgress = d73::HandshakeProgress;
    static constexpr int HANDSHAKE_REQUESTS = d73::HANDSHAKE_REQUESTS;

    // The whole handshake; true when it ran to its end. One handshake at a time: a second
    // caller waits for the first to finish, then runs its own.
    bool connect(const HandshakeProgress& progress = {});
    void disconnect();
    bool reconnect();
    // False when not connected (at once, without waiting) or while a handshake readies a
    // new socket. Otherwise the frame waits its turn behind earlier frames, goes out at least
    // the frame gap after the last one, is logged "SENT  {hex}" and is applied to the mirror.
    bool send(ByteView frame);

    // --- Offline: settings edited with no unit behind them ----------------------------
    // From now on every frame goes into the mirror as though a unit had taken it, and none
    // reaches a stream; the image starts as `image`, every block known. For a session whose
    // loops never run.
    void hold_offline(const StateImage& image);
    bool offline() const { return offline_.load(); }

    // --- Background loops -------------------------------------------------------------
    // Both run until stop is requested; the programs pass no token and they run forever.
    // Stop and join them before the session goes.
    void heartbeat_loop(std::stop_token stop = {});
    void receive_loop(std::stop_token stop = {});

    // --- State refresh ----------------------------------------------------------------
    bool refresh_state();

    // --- Control commands -------------------------------------------------------------
    // Each returns send's result; a value that cannot be framed (a channel outside 0-11,
    // a band beyond the channel's, an index outside its range) throws ProtocolError
    // before anything is sent and leaves LiveState alone.
    bool set_gain(long long channel, double db);
    bool set_mute(long long channel, bool muted);
    bool set_phase(long long channel, bool inverted);
    bool set_delay(long long channel, double ms);
    bool set_matrix(long long output_idx, long long input_mask);
    bool set_name(long long channel, std::string_view name);
    bool recall_preset(long long preset_num);
    bool set_preset_name(std::string_view name);
    bool store_preset(long long preset_num, std::optional<std::string> name = std::nullopt);
    bool set_aes(bool is_output, bool use_aes);
    bool set_eq(long long channel, long long band, double gain_db, double freq_hz, double q,
                long long type_idx, bool bypass);
    bool set_gate(long long channel, double attack_ms, double release_ms, double hold_ms,
                  double threshold_db);
    bool set_compressor(long long channel, long long ratio_idx, double attack_ms, double release_ms,
                        double threshold_db, double knee_db = KNEE_HARD_DB,
                        long long comp_type = COMP_TYPE_BYPASS);
    bool set_hpf(long long channel, double freq_hz, long long slope_byte);
    bool set_lpf(long long channel, double freq_hz, long long slope_byte);
    bool set_limiter(long long channel, double threshold_db, double attack_ms, double release_ms,
                     long long ratio_idx = COMP_RATIO_LIMIT, double knee_db = KNEE_HARD_DB);
    bool set_matrix_level(long long output_idx, long long input_idx, double level_db);
    bool set_generator(long long source, long long freq_idx = SINE_FREQ_LOWEST);
    bool set_io_mode(long long block, long long mode);
    bool set_link(long long channel, long long mask);
    bool set_eq_bypass(long long channel, bool bypass);

    // --- Safety net (session/verify.cpp) ---------------------------------------------
    // Told after every completed handshake, on its thread, with the address it used, and
    // when a later read brought the last of the blocks a handshake did not get.
    void on_handshake(std::function<void(const std::string& host)> observer);
    // Reads the whole memory back as a refresh does and compares what the unit holds with
    // what was last sent (unit values as a, expected as b); the differences join the listed
    // ones. None when the read could not be made.
    std::optional<std::vector<Difference>> verify();
    std::vector<Difference> verify_listed() const;
    // By `what`, or all; how many went.
    std::size_t dismiss_verify(const std::optional<std::string>& what);
    // Sends the last frames behind the listed differences again, paced like every frame;
    // returns how many went.
    int resend_listed();
    // The read-back of the blocks a burst of edits touched, a settle time after the burst.
    // Off until turned on: then nothing is read after edits.
    void set_check_after_edits(bool on);
    bool check_after_edits() const;

    // --- Events (session/unit_events.cpp) ----------------------------------------------
    // From now on every control frame sent, with the source of the thread that sent it
    // (SourceScope), and the unit's events go to the bus; null stops them.
    void publish_events(std::shared_ptr<EventBus> bus);

    // --- Accessors (safe from any thread) ---------------------------------------------
    LiveState state() const;  // a consistent copy
    Meters meters() const;
    // None until the first decode. A command changes the image at once; the live preset is
    // decoded from it when next asked for.
    std::optional<LivePreset> live_preset() const;
    // Bumped by every change of LiveState (meters included) and of the image behind the
    // live preset, so readers can tell whether what they made of the last value still holds.
    std::uint64_t state_version() const { return mirror_.state_version(); }
    std::uint64_t live_version() const { return mirror_.live_version(); }
    // Waits until either version moved past the count `seen` of their changes, `timeout`
    // passed or stop was requested; answers the count then (0 before any change).
    std::uint64_t wait_change(std::uint64_t seen, Seconds timeout,
                              const std::stop_token& stop) const {
        return mirror_.changes().wait(seen, timeout, stop);
    }
    std::vector<int> last_missed() const;  // of the last completed refresh
    // What the connection is doing now, with the state blocks no read has brought yet.
    ConnectionStatus connection_status() const;
    StateImage raw_state() const;
    // The bits of raw_state() that hold the unit's values (read, or sent to it since).
    KnownBits known() const { return mirror_.known(); }
    // The bits the reads brought from the unit, what was sent since not counted.
    KnownBits read_back() const { return mirror_.read_back(); }
    bool connected() const { return link_.connected(); }
    void set_ip(std::string ip);                 // LiveState `ip`
    std::filesystem::path prs_template() const;  // empty until a preset file is loaded
    void set_prs_template(std::filesystem::path path);
    const Timing& timing() const { return timing_; }
    std::shared_ptr<UnitAddress> address() const { return address_; }
    StreamPtr socket() const { return link_.stream(); }  // the current stream, or null

    // While any RxPause is alive the receive loop leaves the socket alone and the
    // keep-alive loop neither sends nor reconnects. Holders are counted, so one task
    // ending never reopens the socket while another still reads it.
    using RxPause = Link::Pause;
    RxPause pause_rx() { return link_.pause_rx(); }
    bool rx_paused() const { return link_.rx_paused(); }

  private:
    // A handshake on a new stream; with only_if_unconnected, nothing when a handshake that
    // ran meanwhile already connected.
    bool open(const std::stop_token& stop, bool only_if_unconnected,
              const HandshakeProgress& progress);
    // The one way of a control command: the frame goes out through send (and so into the
    // image, where the live state's channel values come from); the live state takes the
    // change, or the check that the channel has an entry, only once it went.
    template <class F>
    bool command(ByteView frame, F&& change) {
        if (!send(frame)) return false;
        mirror_.update(std::forward<F>(change));
        return true;
    }

    const Timing timing_;
    const std::shared_ptr<UnitAddress> address_;
    const Connector connector_;
    SessionMirror mirror_;
    ConnectionWatch watch_;
    Link link_;
    Supervisor supervisor_;
    Rereader rereader_;                   // keep-alive thread only
    std::filesystem::path prs_template_;  // guarded by template_mutex_
    mutable std::mutex template_mutex_;
    std::mutex handshake_mutex_;  // one handshake at a time

    // The safety net.
    void after_handshake(const std::string& host);
    // After a read of the unit: tells the observer when it brought the last unread blocks.
    void after_read(bool had_unread);
    void tell_observer(const std::string& host);
    void record_sent(ByteView frame);
    void check_blocks(const std::set<int>& blocks);
    std::vector<Difference> compare_expected(const std::set<int>* blocks);
    ExpectedValues expected_;
    std::mutex sent_mutex_;  // a sent frame reaches the image and the expected values together
    std::mutex read_mutex_;  // one read-back at a time
    std::function<void(const std::string&)> on_handshake_;  // guarded by observer_mutex_
    std::mutex observer_mutex_;
    // Events.
    void publish(UnitEvent event);
    void note_sent(ByteView frame, const StateImage& before);
    void note_link(EventKind kind, std::string detail = {});
    void note_meters(const Meters& meters);
    std::shared_ptr<EventBus> events_;  // guarded by events_mutex_
    mutable std::mutex events_mutex_;
    std::optional<EventKind> last_link_event_;  // guarded by events_mutex_
    std::array<int, OUTPUT_COUNT> lamps_{};     // receive loop only

    std::atomic<bool> offline_{false};

    EditCheck edit_check_;  // last: its thread stops before the rest goes
};

}  // namespace d73
