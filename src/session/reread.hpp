#pragma once
// Reading again, in the background, the state blocks the unit did not send: the keep-alive
// loop asks on each of its turns, and while blocks are missing one of them is requested now
// and then, never within the quiet time after a frame went out (so no edit waits for it or
// meets a poll's answer at the unit), and less often each time none comes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "session/link.hpp"
#include "session/session_mirror.hpp"
#include "session/timing.hpp"

namespace d73 {

// One request for block i on the link's stream, paced like every frame, with the receive
// loop kept away; a block that comes is stored in the mirror with the frames sent meanwhile
// laid over it. False when not connected, when it did not come or when the read failed.
bool reread_block(Link& link, SessionMirror& mirror, const Timing& timing, int block);

class Rereader {
  public:
    using Clock = std::chrono::steady_clock;
    // `read` asks for one block and answers whether it came. Used by one thread only.
    using Read = std::function<bool(int block)>;
    Rereader(const Timing& timing, const SessionMirror& mirror, Read read);

    // A turn of the keep-alive loop while connected.
    void turn(Clock::time_point now);

  private:
    const Timing& timing_;
    const SessionMirror& mirror_;
    const Read read_;
    std::uint64_t seen_version_ = 0;  // of the image, when last looked at
    Clock::time_point quiet_since_{};
    Clock::time_point next_try_{};
    Seconds wait_{};
    std::size_t next_ = 0;  // rotates, so one block the unit never sends blocks no other
};

}  // namespace d73
