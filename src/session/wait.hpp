#pragma once
// Sleeps that a stop request cuts short, so test-stopped loops end promptly.

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "session/timing.hpp"

namespace d73 {

// False when stop was requested (before or during the wait).
inline bool sleep_unless_stopped(Seconds duration, const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    return !cv.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace d73
