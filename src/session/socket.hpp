#pragma once
// One TCP connection over IPv4. The descriptor is closed only when the last owner lets go,
// so no thread ever uses a descriptor that was handed out again.

#include <memory>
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
    // SO_RCVTIMEO and SO_SNDTIMEO.
    void set_timeout(Seconds timeout) override;
    Seconds timeout() const override;
    void shutdown() noexcept override;

  private:
    int fd_;
};

}  // namespace d73
