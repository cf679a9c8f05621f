#pragma once
// Wrong guesses of a short secret (a pairing code, the lock's PIN): after five, none is
// tried for five minutes, whoever sends it.

#include <chrono>
#include <optional>

namespace d73::access {

using Clock = std::chrono::steady_clock;

inline constexpr int MAX_WRONG = 5;
inline constexpr auto LOCK_OUT = std::chrono::minutes(5);

class Throttle {
  public:
    // Until when no guess is taken, if that is now.
    std::optional<Clock::time_point> blocked_until(Clock::time_point now) const;
    // Counts a wrong guess; true when it starts a lock-out.
    bool wrong(Clock::time_point now);
    void right() { wrong_ = 0; }
    int wrong_count() const { return wrong_; }

  private:
    int wrong_ = 0;
    std::optional<Clock::time_point> until_;
};

}  // namespace d73::access
