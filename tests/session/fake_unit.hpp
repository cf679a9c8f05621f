#pragma once
// A scripted peer on a loopback port for what the emulator does not do on purpose:
// malformed, short or missing replies. It splits what it receives into frames, records
// them and writes whatever the responder returns for each.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/frame.hpp"

namespace d73::test {

// A frame as the unit sends it: source 0x01, destination 0x00.
Bytes unit_frame(std::uint8_t cmd, const Bytes& data);

// The answer of a unit whose memory is all zeros to a state-block request (0x27); nothing
// for any other frame. A unit that answers no block fails the handshake.
Bytes zero_block_reply(const Bytes& request);

// Takes the first whole frame off the front of what the session wrote, dropping bytes before
// its start; none while it has not fully arrived.
std::optional<Bytes> take_frame(Bytes& buffer);

class FakeUnit {
  public:
    using Responder = std::function<Bytes(const Bytes& frame)>;
    explicit FakeUnit(Responder responder);
    ~FakeUnit();
    FakeUnit(const FakeUnit&) = delete;
    FakeUnit& operator=(const FakeUnit&) = delete;

    int port() const { return port_; }
    std::vector<Bytes> frames() const;
    // Writes to the connected client, if any.
    void write(const Bytes& bytes);
    void close_client();
    int accepted() const { return accepted_.load(); }

  private:
    void _run();
    void _handle(Bytes& buffer);

    Responder responder_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> client_fd_{-1};
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Bytes> frames_;
    std::thread thread_;
};

}  // namespace d73::test
