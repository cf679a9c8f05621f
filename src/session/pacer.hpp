#pragma once
// The unit may lose a frame that arrives right behind another, so every write to its socket
// goes through one pacer: writers take turns in arrival order, and each write starts at
// least `gap` after the previous one ended. The wait happens outside every session lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "session/timing.hpp"

namespace d73 {

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(Seconds gap) : gap_(std::chrono::duration_cast<Clock::duration>(gap)) {}

    // Runs `write` in its turn. `ready` is asked first, once the turn has come: when it says
    // no, nothing waits and `write` is not run. `write` returns whether a frame went out;
    // only a frame that went out starts a new gap. Returns what `write` returned, or false.
    bool run(const std::function<bool()>& ready, const std::function<bool()>& write);

  private:
    const Clock::duration gap_;
    std::mutex mutex_;
    std::condition_variable turn_cv_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    std::optional<Clock::time_point> last_write_;
};

}  // namespace d73
