#pragma once
// DSPConnection: the one connection to the unit. It owns the socket, runs the handshake,
// keeps the connection alive, mirrors the unit's parameter memory and sends every control
// command. Shared by the background loops and every HTTP request thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/frame.hpp"
#include "session/live_state.hpp"
#include "session/pacer.hpp"
#include "session/socket.hpp"
#include "session/state_image.hpp"
#include "session/timing.hpp"
#include "session/unit_address.hpp"

namespace d73 {

class DSPConnection {
public:
    // ip of LiveState starts as the address's host at this moment.
    explicit DSPConnection(std::shared_ptr<UnitAddress> address, Timing timing = Timing::real());
    ~DSPConnection();
    DSPConnection(const DSPConnection&) = delete;
    DSPConnection& operator=(const DSPConnection&) = delete;

    // --- Connection -------------------------------------------------------------------
    // Told after each of the handshake's requests has had its answer: `done` of `total`
    // (69), starting with 0 once the connection is open.
    using HandshakeProgress = std::function<void(int done, int total)>;
    static constexpr int HANDSHAKE_REQUESTS = 69;

    // The whole handshake; true when it ran to its end. One handshake at a time: a second
    // caller waits for the first to finish, then runs its own.
    bool connect(const HandshakeProgress& progress = {});
    void disconnect();
    bool reconnect();
    // False when not connected (at once, without waiting) or while a handshake readies a
    // new socket. Otherwise the frame waits its turn behind earlier frames, goes out at least
    // the frame gap after the last one, is logged "SENT  {hex}" and is applied to the mirror.
    bool send(ByteView frame);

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
    bool set_compressor(long long channel, long long ratio_idx, double attack_ms,
                        double release_ms, double threshold_db, double knee_db = 0,
                        long long comp_type = 0);
    bool set_hpf(long long channel, double freq_hz, long long slope_byte);
    bool set_lpf(long long channel, double freq_hz, long long slope_byte);
    bool set_limiter(long long channel, double threshold_db, double attack_ms, double release_ms,
                     long long ratio_idx = 15, double knee_db = 0);
    bool set_matrix_level(long long output_idx, long long input_idx, double level_db);
    bool set_generator(long long source, long long freq_idx = 0);
    bool set_io_mode(long long block, long long mode);
    bool set_link(long long channel, long long mask);
    bool set_eq_bypass(long long channel, bool bypass);

    // --- Accessors (safe from any thread) ---------------------------------------------
    LiveState state() const;                        // a consistent copy
    nlohmann::ordered_json state_json() const;      // /api/state
    nlohmann::ordered_json meters_json() const;     // /api/meters
    // Null until the first decode. A command changes the image at once; the live preset is
    // decoded from it when next asked for.
    nlohmann::ordered_json live_preset() const;
    // Bumped by every change of LiveState (meters included) and of the image behind the
    // live preset, so readers can tell whether what they made of the last value still holds.
    std::uint64_t state_version() const { return state_version_.load(); }
    std::uint64_t live_version() const { return live_version_.load(); }
    std::vector<int> last_missed() const;           // of the last completed refresh
    StateImage raw_state() const;
    bool connected() const { return connected_.load(); }
    void set_ip(std::string ip);                    // LiveState `ip`
    std::filesystem::path prs_template() const;     // empty until a preset file is loaded
    void set_prs_template(std::filesystem::path path);
    const Timing& timing() const { return timing_; }
    std::shared_ptr<UnitAddress> address() const { return address_; }
    SocketPtr socket() const;                       // the current socket, or null

    // While any RxPause is alive the receive loop leaves the socket alone and the
    // keep-alive loop neither sends nor reconnects. Holders are counted, so one task
    // ending never reopens the socket while another still reads it.
    class RxPause {
    public:
        explicit RxPause(DSPConnection& dsp);
        ~RxPause();
        RxPause(RxPause&& other) noexcept;
        RxPause(const RxPause&) = delete;
        RxPause& operator=(const RxPause&) = delete;
        RxPause& operator=(RxPause&&) = delete;

    private:
        DSPConnection* dsp_;
    };
    RxPause pause_rx() { return RxPause(*this); }
    bool rx_paused() const { return rx_pause_.load() > 0; }

    // Drains incoming data until quiet seconds pass without any or maxwait is reached;
    // restores the socket's timeout afterwards.
    static void _drain_socket(Socket& sock, Seconds quiet, Seconds maxwait);

private:
    bool _connect(const std::stop_token& stop, bool only_if_unconnected, const HandshakeProgress& progress = {});
    void _handshake(const SocketPtr& sock, const std::stop_token& stop, const HandshakeProgress& progress);
    // Drops the connection only if it is still `expected` (or already gone), so a
    // late notice about an old socket never closes the one a new handshake opened.
    void _disconnect_if(const SocketPtr& expected);
    // A request written on a socket the caller holds: paced, and under the session lock so
    // it never interleaves with send.
    void _write_locked(Socket& sock, ByteView frame);
    // Writes under the session lock and applies the frame to the mirror in wire order.
    bool _write_and_mirror(ByteView frame);
    void _set_meters(const Meters& meters);
    // The live preset of the image numbered seq, unless a newer one is already in place.
    void _live_preset_step(const StateImage& image, std::uint64_t seq) const;
    std::uint64_t _bump_image_seq();  // under image_mutex_
    // Stores an image read from the unit, with the frames sent since `since` applied on
    // top; returns the stored image's number.
    std::uint64_t _store_image(StateImage& image, std::uint64_t since);
    void _decode_image(const StateImage& image, std::uint64_t seq);
    void _parse_names(const StateImage& image);
    void _parse_params(const StateImage& image, std::uint64_t seq);
    void _set_connected_locked(bool value);
    template <class F>
    void _update_state(F&& f) {
        std::lock_guard guard(state_mutex_);
        f(state_);
        state_version_.fetch_add(1);
    }

    // While a read of the unit is under way, the frames that changed the mirror are kept,
    // so that the image the read stores loses none of them.
    class ReadWindow {
    public:
        explicit ReadWindow(DSPConnection& dsp);
        ~ReadWindow();
        ReadWindow(const ReadWindow&) = delete;
        ReadWindow& operator=(const ReadWindow&) = delete;
        std::uint64_t since() const { return since_; }
        const StateImage& image() const { return image_; }  // the mirror when it opened

    private:
        DSPConnection& dsp_;
        std::uint64_t since_;
        StateImage image_;
    };
    struct JournalEntry {
        std::uint64_t seq;
        Bytes frame;
    };

    const Timing timing_;
    std::shared_ptr<UnitAddress> address_;

    // Fields in the order of a new session.
    SocketPtr sock_;                       // guarded by lock_
    std::atomic<bool> connected_{false};   // written under lock_
    // False from the moment a handshake replaces the socket until it is done: the unit
    // takes control commands only after the handshake's ready request.
    std::atomic<bool> accepting_{false};   // written under lock_
    mutable std::mutex lock_;
    FramePacer pacer_;
    LiveState state_;                      // guarded by state_mutex_
    Bytes _rxbuf;                          // receive loop only
    std::atomic<int> rx_pause_{0};
    mutable nlohmann::ordered_json _live_preset;  // guarded by image_mutex_
    std::vector<int> _last_missed;         // guarded by image_mutex_
    StateImage _raw_state{};               // guarded by image_mutex_
    std::uint64_t image_seq_ = 0;          // guarded by image_mutex_: bumped by every change
    mutable std::uint64_t live_seq_ = 0;   // guarded by image_mutex_: image of _live_preset
    std::vector<JournalEntry> journal_;    // guarded by image_mutex_
    int journal_readers_ = 0;              // guarded by image_mutex_
    std::atomic<std::uint64_t> state_version_{0};
    std::atomic<std::uint64_t> live_version_{0};
    std::filesystem::path _prs_template;   // guarded by template_mutex_

    mutable std::mutex state_mutex_;
    mutable std::mutex image_mutex_;
    mutable std::mutex template_mutex_;
    std::mutex handshake_mutex_;
};

}  // namespace d73
