#pragma once
// The emulated unit on a loopback TCP port: one control connection at a time (a new one
// replaces the old), the recall broadcast, meters, a log of received frames and faults
// that tests switch on at will.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocol/frame.hpp"
#include "sim/unit.hpp"

namespace d73::sim {

struct Faults {
    // For each of the next N recalls, block 0 is left out of the broadcast and the
    // first withhold_block0_polls polls of it go unanswered (-1: every poll until the
    // next recall). With the default 3, one refresh pass misses it and the next gets it.
    int withhold_block0_recalls = 0;
    int withhold_block0_polls = 3;
    int lose_within_ms = 0;           // drop a frame that comes this soon after the one before
    double close_after_s = 0;         // close each connection this long after it opened
    int close_after_frames = 0;       // close each connection after this many frames
    bool refuse_connections = false;  // accept and reset at once
    bool never_answer = false;        // accept, read, log, do and answer nothing
    // bit i: requests for state block i go unanswered, and broadcasts leave it out
    std::uint32_t unanswered_blocks = 0;
    int reply_delay_ms = 0;     // every reply and broadcast goes out this much later
    int split_reply_bytes = 0;  // write frames in pieces of this many bytes
    bool garbage_between_frames = false;
    // Control commands taken and answered like any other but not applied to the memory:
    // every Nth of them (counted from when the fault is set), and every one of this code.
    int ignore_every = 0;
    int ignore_code = -1;
};

struct Options {
    std::string host = "127.0.0.1";  // a 127.x.x.x address; anything else is refused
    int port = 0;                    // 0 = a free port
    bool immediate_broadcast = false;
    // Multiplies the unit's own timings: the recall broadcast starts 1.05 s after the
    // recall and spreads its 32 blocks over 1.5 s. Fault timings are taken as given.
    double time_scale = 1.0;
    bool verbose = false;  // received frames as hex on standard error
    Faults faults;
};

struct ReceivedFrame {
    Bytes bytes;
    std::chrono::steady_clock::time_point at;
    bool lost = false;     // dropped by the lose_within_ms fault
    bool ignored = false;  // taken but not applied, by the ignore faults
};

class SimServer {
  public:
    // Listens at once; throws std::invalid_argument for a host outside 127.0.0.0/8 and
    // std::runtime_error when the port cannot be bound.
    explicit SimServer(Options options = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // start() after stop() listens again on the same port, with the unit's memory kept.
    void start();
    void stop();
    int port() const;

    // Every frame received, oldest first (a very long run keeps only the newer ones).
    std::vector<ReceivedFrame> frames() const;
    void clear_frames();

    Bytes memory() const;  // working memory, 1600 bytes
    void set_memory(const Bytes& memory);
    Aside aside() const;
    std::string preset_name(int slot) const;
    void set_preset_name(int slot, std::string_view name);
    Bytes preset_memory(int slot) const;
    void set_preset_memory(int slot, const Bytes& memory);

    std::string working_name() const;  // the working preset's name, blanks trimmed
    int recalls() const;               // recalls applied since the server was made
    bool client_ready() const;         // the current connection has sent ready (0x12)

    // Takes effect at once, also on the current connection. withhold_block0_recalls
    // counts down as recalls use it up; faults() shows what is left.
    void set_faults(const Faults& faults);
    Faults faults() const;
    void close_connection();
    bool client_connected() const;
    int connections_accepted() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace d73::sim
