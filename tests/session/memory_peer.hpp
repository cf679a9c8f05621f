#pragma once
// A unit in memory: streams whose far end is a responder, so a session runs its handshake
// and its commands with no socket at all. Each connect opens a new peer.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "session/stream.hpp"

namespace d73::test {

class MemoryPeer final : public Stream {
  public:
    using Responder = std::function<Bytes(const Bytes& frame)>;
    explicit MemoryPeer(Responder responder);

    ReadResult read(std::size_t max) override;
    void send_all(ByteView bytes) override;  // whole frames go to the responder
    void set_timeout(Seconds timeout) override;
    Seconds timeout() const override;
    void shutdown() noexcept override;
    void set_interrupted(bool on) noexcept override;

    void push(const Bytes& bytes);  // the unit speaks unasked
    void close();                   // the unit ends the stream
    std::vector<Bytes> frames() const;
    // Waits (up to 10 s) until a reader waits in read(); false if none came.
    bool reader_waiting() const;
    int readers() const;  // waiting in read() now

  private:
    const Responder responder_;
    mutable std::mutex mutex_;
    std::condition_variable readable_;
    Bytes inbound_;   // unit to session
    Bytes outbound_;  // session to unit, not yet a whole frame
    std::vector<Bytes> frames_;
    Seconds timeout_{1.0};
    bool closed_ = false;
    bool interrupted_ = false;
    int readers_ = 0;
    mutable std::condition_variable reader_cv_;
};

class MemoryUnit {
  public:
    explicit MemoryUnit(MemoryPeer::Responder responder) : responder_(std::move(responder)) {}
    Connector connector();
    std::shared_ptr<MemoryPeer> last() const;  // the newest peer, or null
    int accepted() const;

  private:
    MemoryPeer::Responder responder_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<MemoryPeer>> peers_;
};

}  // namespace d73::test
