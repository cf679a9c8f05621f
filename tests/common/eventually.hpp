#pragma once
// Waiting for what another thread or process does: polls a condition until it holds or the
// limit passes, then asks once more so a success at the limit still counts. The pause grows
// from 5 ms to 50 ms, so a quick change is seen at once and a slow one is not polled hard.

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace d73::test {

inline bool eventually(const std::function<bool()>& pred, double limit_s = 10.0) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
    auto pause = std::chrono::milliseconds(5);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return pred();
}

}  // namespace d73::test
