#pragma once
// The byte stream a session talks over: a TCP socket to the unit, or a peer in memory in
// tests. Shared by owning reference; whoever replaces or drops one calls shutdown() first so
// that a blocked reader wakes.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "protocol/frame.hpp"
#include "session/timing.hpp"

namespace d73 {

// A stream failure, with the platform's text for it.
struct SocketError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Stream {
  public:
    virtual ~Stream() = default;

    enum class ReadStatus { data, closed, timeout };
    struct ReadResult {
        ReadStatus status;
        Bytes bytes;
    };
    // One read of up to max bytes, waiting at most the current timeout. Throws SocketError
    // for any failure other than a time-out.
    virtual ReadResult read(std::size_t max) = 0;
    // Hands every byte to the peer or throws SocketError.
    virtual void send_all(ByteView bytes) = 0;
    // Read and send timeout.
    virtual void set_timeout(Seconds timeout) = 0;
    virtual Seconds timeout() const = 0;
    // Wakes blocked readers and ends the stream both ways; idempotent.
    virtual void shutdown() noexcept = 0;
    // While on, a read that waits now or starts later ends at once as a time-out, with
    // nothing taken. A task that pauses the receive loop cuts its read short this way.
    virtual void set_interrupted(bool on) noexcept = 0;
};

using StreamPtr = std::shared_ptr<Stream>;

// Opens a stream to host:port within timeout, or throws SocketError.
using Connector = std::function<StreamPtr(const std::string& host, int port, Seconds timeout)>;

// The connector of the programs: TCP over IPv4.
StreamPtr connect_tcp(const std::string& host, int port, Seconds timeout);

}  // namespace d73
