/*
 * Joins the threads that write to the unit with the one that reads from it, around one current
 * stream. Writes take their turn in the pacer first and mutex_ second, so the wait for the frame
 * gap does not hold up the other methods. The receive loop marks its read through ReadTurn, and a
 * Pause uses that mark to cut the read short and wait for its end. Control frames need both flags
 * and a stream, while handshake requests bypass the flags.
 */
#include "session/link.hpp"

#include <string>

#include "common/hex.hpp"
#include "common/log.hpp"

namespace d73 {

Link::Link(Seconds frame_gap, ConnectedHook on_connected)
    : on_connected_(std::move(on_connected)), pacer_(frame_gap) {}

Link::~Link() {
    std::lock_guard lock(mutex_);
    if (stream_) stream_->shutdown();
}

Link::Pause::Pause(Link& link) : link_(&link) {
    // Under the write lock: a keep-alive writing now finishes first, and none starts after.
    std::unique_lock lock(link_->mutex_);
    // Raised before the wait below: a ReadTurn checks this count under the same mutex, so no new
    // read can begin while the wait has the mutex released.
    link_->rx_pause_.fetch_add(1);
    // The receive loop may be waiting in a read: cut it short and wait until it has let go,
    // or it would take the first bytes meant for this holder.
    if (!link_->reading_) return;
    // A copy of its own, because the ending ReadTurn clears reading_ and the stream is still
    // needed to lift the interruption.
    const StreamPtr read = link_->reading_;
    read->set_interrupted(true);
    link_->read_done_.wait(lock, [&] { return !link_->reading_; });
    read->set_interrupted(false);
}
// The source loses its link, so its destructor leaves the count alone and each pause is taken off
// once.
Link::Pause::Pause(Pause&& other) noexcept : link_(other.link_) {
    other.link_ = nullptr;
}
Link::Pause::~Pause() {
    if (link_) link_->rx_pause_.fetch_sub(1);
}

Link::ReadTurn::ReadTurn(Link& link) : link_(link) {
    std::lock_guard lock(link_.mutex_);
    // stream_ stays null here, which tells the caller to leave the stream alone and the destructor
    // that there is no turn to end.
    if (!link_.stream_ || !link_.connected_.load() || link_.rx_pause_.load() > 0) return;
    stream_ = link_.stream_;
    link_.reading_ = stream_;
}

Link::ReadTurn::~ReadTurn() {
    if (!stream_) return;
    {
        std::lock_guard lock(link_.mutex_);
        link_.reading_.reset();
    }
    link_.read_done_.notify_all();
}

// The hook runs with mutex_ held, so it must not call a Link method that locks it: std::mutex is
// not recursive.
void Link::set_connected_locked(bool value) {
    connected_.store(value);
    if (on_connected_) on_connected_(value);
}

void Link::drop_locked() {
    if (stream_) {
        stream_->shutdown();
        stream_.reset();
    }
    set_connected_locked(false);
    accepting_.store(false);
}

void Link::hold_commands() {
    std::lock_guard lock(mutex_);
    accepting_.store(false);
}

void Link::attach(const StreamPtr& stream) {
    std::lock_guard lock(mutex_);
    if (stream_) stream_->shutdown();
    stream_ = stream;
    accepting_.store(false);
}

void Link::ready(const StreamPtr& stream) {
    std::lock_guard lock(mutex_);
    set_connected_locked(true);
    accepting_.store(stream_ == stream);
}

void Link::mark_unconnected() {
    std::lock_guard lock(mutex_);
    set_connected_locked(false);
}

void Link::drop() {
    std::lock_guard lock(mutex_);
    drop_locked();
}

// With stream A expected and B current, nothing happens. With no stream left, the flags are still
// cleared and the hook is told.
void Link::drop_if(const StreamPtr& expected) {
    std::lock_guard lock(mutex_);
    if (stream_ && stream_ != expected) return;
    drop_locked();
}

StreamPtr Link::stream() const {
    std::lock_guard lock(mutex_);
    return stream_;
}

StreamPtr Link::connected_stream() const {
    std::lock_guard lock(mutex_);
    return connected_.load() ? stream_ : nullptr;
}

Bytes Link::request(Stream& stream, std::uint8_t cmd, std::initializer_list<long long> data) {
    Bytes frame = build_packet(cmd, data);
    // Ready without condition, since handshake requests go out before the connected flag is set. A
    // failed write throws to the caller and leaves the stream attached.
    pacer_.run([] { return true; },
               [&] {
                   std::lock_guard lock(mutex_);
                   stream.send_all(frame);
                   return true;
               });
    return frame;
}

bool Link::send(ByteView frame, const std::function<void(ByteView)>& sent) {
    auto open = [this] { return connected_.load() && accepting_.load(); };
    if (!open()) return false;
    // The flags are asked again when the turn comes, and once more in send_locked under the mutex,
    // as a drop or a new handshake may happen during the wait.
    return pacer_.run(open, [&] {
        std::lock_guard lock(mutex_);
        return send_locked(frame, sent) == Write::sent;
    });
}

Link::KeepAlive Link::send_unless_paused(ByteView frame,
                                         const std::function<void(ByteView)>& sent) {
    KeepAlive outcome = KeepAlive::refused;
    pacer_.run([] { return true; },
               [&] {
                   std::lock_guard lock(mutex_);
                   // Decided here alone: a pause taken at any moment before this frame's
                   // turn holds it back.
                   if (rx_paused()) {
                       outcome = KeepAlive::paused;
                       return false;
                   }
                   switch (send_locked(frame, sent)) {
                       case Write::sent:
                           outcome = KeepAlive::sent;
                           break;
                       case Write::failed:
                           outcome = KeepAlive::failed;
                           break;
                       case Write::refused:
                           outcome = KeepAlive::refused;
                           break;
                   }
                   return outcome == KeepAlive::sent;
               });
    return outcome;
}

Link::Write Link::send_locked(ByteView frame, const std::function<void(ByteView)>& sent) {
    if (!connected_.load() || !accepting_.load() || !stream_) return Write::refused;
    try {
        stream_->send_all(frame);
    } catch (const std::exception& e) {
        log::warning(std::string("Send failed: ") + e.what());
        // The mutex is already held here, so calling drop() instead would deadlock.
        drop_locked();
        return Write::failed;
    }
    if (log::frames_kept()) log::frame("SENT  " + hex(frame));
    if (sent) sent(frame);
    return Write::sent;
}

}  // namespace d73
