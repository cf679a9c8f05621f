/*
 * Plays a unit's connection in memory: sent bytes are cut into frames, each frame is recorded and
 * given to the responder, and its reply is queued for a later read. One mutex per peer guards its
 * queues, flags and reader count, and a read waits until bytes, a close, an interrupt or the
 * timeout ends it. The connector makes a new peer per connection and keeps it for inspection.
 */
#include "memory_peer.hpp"

#include <algorithm>
#include <chrono>

#include "fake_unit.hpp"

namespace d73::test {

MemoryPeer::MemoryPeer(Responder responder) : responder_(std::move(responder)) {}

Stream::ReadResult MemoryPeer::read(std::size_t max) {
    std::unique_lock lock(mutex_);
    ++readers_;
    reader_cv_.notify_all();
    readable_.wait_for(lock, timeout_,
                       [&] { return !inbound_.empty() || closed_ || interrupted_; });
    --readers_;
    // An interrupt wins over queued bytes, which stay in inbound_ for the next reader; until the
    // flag is cleared, reads return at once.
    if (interrupted_) return {ReadStatus::timeout, {}};
    // Bytes queued before a close are still delivered; closed is reported only once the queue is
    // empty.
    if (inbound_.empty()) return {closed_ ? ReadStatus::closed : ReadStatus::timeout, {}};
    const auto n = static_cast<std::ptrdiff_t>(std::min(max, inbound_.size()));
    ReadResult r{ReadStatus::data, Bytes(inbound_.begin(), inbound_.begin() + n)};
    inbound_.erase(inbound_.begin(), inbound_.begin() + n);
    return r;
}

void MemoryPeer::send_all(ByteView bytes) {
    std::vector<Bytes> whole;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw SocketError("Broken pipe");
        outbound_.insert(outbound_.end(), bytes.begin(), bytes.end());
        while (auto frame = take_frame(outbound_)) {
            frames_.push_back(*frame);
            whole.push_back(std::move(*frame));
        }
    }
    // Runs after the lock is released, because push takes the same mutex.
    for (const Bytes& frame : whole) {
        if (responder_) push(responder_(frame));
    }
}

void MemoryPeer::set_timeout(Seconds timeout) {
    std::lock_guard lock(mutex_);
    timeout_ = timeout;
}

Seconds MemoryPeer::timeout() const {
    std::lock_guard lock(mutex_);
    return timeout_;
}

void MemoryPeer::shutdown() noexcept {
    close();
}

void MemoryPeer::set_interrupted(bool on) noexcept {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = on;
    }
    readable_.notify_all();
}

bool MemoryPeer::reader_waiting() const {
    std::unique_lock lock(mutex_);
    // A read that finds bytes queued never releases the mutex, so only one that really waits is
    // seen here.
    return reader_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return readers_ > 0; });
}

int MemoryPeer::readers() const {
    std::lock_guard lock(mutex_);
    return readers_;
}

void MemoryPeer::push(const Bytes& bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard lock(mutex_);
        inbound_.insert(inbound_.end(), bytes.begin(), bytes.end());
    }
    readable_.notify_all();
}

void MemoryPeer::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    readable_.notify_all();
}

std::vector<Bytes> MemoryPeer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

Connector MemoryUnit::connector() {
    // The lambda holds this, so the unit must outlive its connector.
    return [this](const std::string&, int, Seconds) -> StreamPtr {
        auto peer = std::make_shared<MemoryPeer>(responder_);
        std::lock_guard lock(mutex_);
        peers_.push_back(peer);
        return peer;
    };
}

std::shared_ptr<MemoryPeer> MemoryUnit::last() const {
    std::lock_guard lock(mutex_);
    return peers_.empty() ? nullptr : peers_.back();
}

int MemoryUnit::accepted() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(peers_.size());
}

}  // namespace d73::test
