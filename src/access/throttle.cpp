/*
 * Turns the fifth wrong guess into a lock-out, judged against the time each caller passes in.
 */
#include "access/throttle.hpp"

namespace d73::access {

std::optional<Clock::time_point> Throttle::blocked_until(Clock::time_point now) const {
    if (until_ && now < *until_) return until_;
    return std::nullopt;
}

bool Throttle::wrong(Clock::time_point now) {
    if (until_ && now >= *until_) until_.reset();
    if (++wrong_ < MAX_WRONG) return false;
    // Counting restarts, so five more guesses follow the lock-out.
    wrong_ = 0;
    until_ = now + LOCK_OUT;
    return true;
}

}  // namespace d73::access
