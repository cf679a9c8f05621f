#include "server/background_tasks.hpp"

#include "common/log.hpp"

namespace d73::server {

BackgroundTasks::~BackgroundTasks() {
    join_all();
}

void BackgroundTasks::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // Finished tasks are joined here, so a long-running program keeps no dead threads.
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // A task logs for the unit its starter worked for.
    tasks_.push_back({std::thread([task = std::move(task), done, tag = log::current_tag()] {
                          const log::TagScope scope(tag);
                          task();
                          done->store(true);
                      }),
                      done});
}

void BackgroundTasks::join_all() {
    std::vector<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& t : tasks)
        if (t.thread.joinable()) t.thread.join();
}

}  // namespace d73::server
