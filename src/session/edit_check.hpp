#pragma once
// The read-back after edits: once edits have stopped for the settle time, the check runs
// with the state blocks the edits touched. One thread of its own, started when first
// enabled and stopped with the object.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "session/timing.hpp"

namespace d73 {

class EditCheck {
  public:
    using Check = std::function<void(const std::set<int>& blocks)>;
    EditCheck(Seconds settle, Check check);
    ~EditCheck();
    EditCheck(const EditCheck&) = delete;
    EditCheck& operator=(const EditCheck&) = delete;

    // Off: edits are not noted and nothing is read.
    void enable(bool on);
    bool enabled() const;
    // Edits that set bits of these blocks; each restarts the settle time.
    void note(const std::set<int>& blocks);
    // Forgets the blocks noted and not checked yet (a new connection).
    void forget();

  private:
    void run(const std::stop_token& stop);

    const Seconds settle_;
    const Check check_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool enabled_ = false;
    std::set<int> pending_;
    std::chrono::steady_clock::time_point last_edit_{};
    std::jthread thread_;  // last: stopped before the rest goes
};

}  // namespace d73
