#pragma once
// The way out to the unit: the current stream, the connected and accepting flags, the frame
// pacing and the rx pause. Every frame to the unit goes through one Link, so frames from
// different threads never interleave on the wire and always keep the frame gap.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>

#include "protocol/frame.hpp"
#include "session/pacer.hpp"
#include "session/stream.hpp"
#include "session/timing.hpp"

namespace d73 {

class Link {
  public:
    // Told under the link's lock each time the connected flag is written, so a reader never
    // sees the flag and the live state disagree for long.
    using ConnectedHook = std::function<void(bool connected)>;

    Link(Seconds frame_gap, ConnectedHook on_connected);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // A new handshake begins: control frames are refused until ready(), since the stream
    // they would go out on is about to be replaced (and the unit takes none before then).
    void hold_commands();
    // A handshake's new stream replaces (and shuts down) the current one; control frames
    // wait for ready().
    void attach(const StreamPtr& stream);
    // The handshake on stream is done: connected, and taking control frames if stream is
    // still the current one.
    void ready(const StreamPtr& stream);
    // A handshake failed: not connected.
    void mark_unconnected();
    // Shuts down and forgets the stream; not connected.
    void drop();
    // Drops the stream only if it is still `expected` (or already gone), so a late notice
    // about an old stream never closes the one a new handshake opened.
    void drop_if(const StreamPtr& expected);

    StreamPtr stream() const;            // the current stream, or null
    StreamPtr connected_stream() const;  // the current stream while connected, or null
    bool connected() const { return connected_.load(); }

    // A request written on a stream the caller holds (handshake, refresh): framed with
    // build_packet, paced, and under the lock so it never interleaves with send. Returns the
    // frame written.
    Bytes request(Stream& stream, std::uint8_t cmd, std::initializer_list<long long> data = {});
    // False when not connected (at once, without waiting) or while a handshake readies a new
    // stream. Otherwise the frame waits its turn behind earlier frames, goes out at least the
    // frame gap after the last one and is logged "SENT  {hex}"; `sent` runs right after, still
    // under the lock, so frames reach it in wire order. A failed write drops the stream.
    bool send(ByteView frame, const std::function<void(ByteView)>& sent);

    // What became of a keep-alive. Only a write that failed is a failure of the unit: a
    // keep-alive held back by a pause, or refused while a handshake readies a new stream or
    // after the stream went, tried nothing.
    enum class KeepAlive { sent, failed, paused, refused };
    // The keep-alive's way out: as send, but never while a Pause is held. The pause is looked
    // at once, in the frame's turn and under the lock a Pause is taken with, so once
    // pause_rx() has returned no keep-alive goes out until the last holder ends; one that was
    // already writing has finished by then.
    KeepAlive send_unless_paused(ByteView frame, const std::function<void(ByteView)>& sent);

    // The receive loop's turn on the stream: the stream while connected and not paused, or
    // null. Until the turn ends, a Pause being taken cuts its read short and waits for it.
    class ReadTurn {
      public:
        explicit ReadTurn(Link& link);
        ~ReadTurn();
        ReadTurn(const ReadTurn&) = delete;
        ReadTurn& operator=(const ReadTurn&) = delete;
        const StreamPtr& stream() const { return stream_; }

      private:
        Link& link_;
        StreamPtr stream_;
    };

    // While any Pause is alive the receive loop leaves the stream alone and the keep-alive
    // loop neither sends nor reconnects. Holders are counted, so one task ending never
    // reopens the stream while another still reads it. Taking one returns only once the
    // receive loop has let go of the stream (its read cut short), so the taker reads every
    // byte that arrives from then on.
    class Pause {
      public:
        explicit Pause(Link& link);
        ~Pause();
        Pause(Pause&& other) noexcept;
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
        Pause& operator=(Pause&&) = delete;

      private:
        Link* link_;
    };
    Pause pause_rx() { return Pause(*this); }
    bool rx_paused() const { return rx_pause_.load() > 0; }

  private:
    // The forms of set_connected, drop and send that run with mutex_ already held.
    void set_connected_locked(bool value);
    void drop_locked();
    enum class Write { sent, failed, refused };
    Write send_locked(ByteView frame, const std::function<void(ByteView)>& sent);

    const ConnectedHook on_connected_;
    StreamPtr stream_;                    // guarded by mutex_
    std::atomic<bool> connected_{false};  // written under mutex_
    // False from the moment a handshake replaces the stream until it is done: the unit takes
    // control commands only after the handshake's ready request.
    std::atomic<bool> accepting_{false};  // written under mutex_
    std::atomic<int> rx_pause_{0};        // taken under mutex_
    StreamPtr reading_;                   // the receive loop's stream during its read; mutex_
    std::condition_variable read_done_;   // reading_ went back to null
    mutable std::mutex mutex_;
    FramePacer pacer_;
};

}  // namespace d73
