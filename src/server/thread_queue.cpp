/*
 * Runs each task on a detached thread; since those cannot be joined, a shared count tells shutdown
 * when the last has ended.
 */
#include "server/thread_queue.hpp"

#include <thread>

namespace d73::server {

void ThreadPerTask::enqueue(std::function<void()> fn) {
    {
        // Counted before the thread exists, so shutdown cannot miss a task about to start.
        std::lock_guard lock(count_->mutex);
        ++count_->running;
    }
    std::thread([count = count_, fn = std::move(fn)] {
        // An exception leaving the thread would end the program.
        try {
            fn();
        } catch (...) {
        }
        std::lock_guard lock(count->mutex);
        if (--count->running == 0) count->idle.notify_all();
    }).detach();
}

void ThreadPerTask::shutdown() {
    std::unique_lock lock(count_->mutex);
    count_->idle.wait(lock, [this] { return count_->running == 0; });
}

}  // namespace d73::server
