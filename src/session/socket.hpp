#pragma once
// One TCP connection over IPv4, shared by owning reference. Whoever replaces or drops it
// calls shutdown() first so that a blocked reader wakes; the descriptor is closed only when
// the last owner lets go, so no thread ever uses a descriptor that was handed out again.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "protocol/frame.hpp"
#include "session/timing.hpp"

namespace d73 {

// A socket failure, with the platform's text for it.
struct SocketError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Socket {
public:
    // Connects within timeout (non-blocking connect and poll). Throws SocketError.
    static std::shared_ptr<Socket> connect_to(const std::string& host, int port, Seconds timeout);

    explicit Socket(int fd);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    enum class ReadStatus { data, closed, timeout };
    struct ReadResult {
        ReadStatus status;
        Bytes bytes;
    };
    // One read of up to max bytes, waiting at most the current timeout. Throws SocketError
    // for any failure other than a time-out.
    ReadResult read(std::size_t max);
    // Hands every byte to the connection or throws SocketError.
    void send_all(ByteView bytes);

    // Read and send timeout (SO_RCVTIMEO, SO_SNDTIMEO).
    void set_timeout(Seconds timeout);
    Seconds timeout() const;

    // Wakes blocked readers and ends the stream both ways; idempotent.
    void shutdown() noexcept;

    int fd() const { return fd_; }

private:
    int fd_;
};

using SocketPtr = std::shared_ptr<Socket>;

}  // namespace d73
