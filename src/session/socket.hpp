#pragma once
// One TCP connection over IPv4. The descriptor is closed only when the last owner lets go,
// so no thread ever uses a descriptor that was handed out again.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "session/stream.hpp"

namespace d73 {

class Socket final : public Stream {
  public:
    // Connects within timeout (non-blocking connect and poll). Throws SocketError.
    static std::shared_ptr<Socket> connect_to(const std::string& host, int port, Seconds timeout);

    explicit Socket(int fd);
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    ReadResult read(std::size_t max) override;
    void send_all(ByteView bytes) override;
    // Reads wait in poll() (beside the interrupt pipe) for the timeout; sends by
    // SO_SNDTIMEO.
    void set_timeout(Seconds timeout) override;
    Seconds timeout() const override;
    void shutdown() noexcept override;
    void set_interrupted(bool on) noexcept override;

  private:
    int fd_;
    // A byte waits in the pipe while reads are interrupted, so a poll() that began before
    // and one that begins after both see it.
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::mutex wake_mutex_;
    bool interrupted_ = false;  // guarded by wake_mutex_
    std::atomic<long long> timeout_us_{0};
};

}  // namespace d73
