#pragma once
// A count of changes that readers can wait on: the session bumps it and wakes them, and
// never waits for them; each reader then makes what it needs of the new values itself.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "session/timing.hpp"

namespace d73 {

class ChangeSignal {
  public:
    void notify() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }

    std::uint64_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

    // Waits until the count is no longer `seen`, `timeout` has passed or stop is requested;
    // answers the count then.
    std::uint64_t wait(std::uint64_t seen, Seconds timeout, const std::stop_token& stop) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, stop, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout),
                          [&] { return count_ != seen; });
        return count_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::uint64_t count_ = 0;  // guarded by mutex_
};

}  // namespace d73
