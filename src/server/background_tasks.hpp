#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace d73::server {

// Short-lived threads started by routes (the reconnect after an address change). The
// programs never destroy it; tests do, and then it waits for them.
class BackgroundTasks {
  public:
    BackgroundTasks() = default;
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    void spawn(std::function<void()> task);
    void join_all();

  private:
    struct Task {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Task> tasks_;
};

}  // namespace d73::server
