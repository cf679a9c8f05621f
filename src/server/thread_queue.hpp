#pragma once
// A task queue that gives every accepted connection a thread of its own, instead of the
// HTTP library's fixed pool, so a few long requests cannot starve the rest.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <httplib.h>

namespace d73::server {

class ThreadPerTask : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override;
    // Waits for the running tasks: they use the server and the session.
    void shutdown() override;

private:
    // Shared with the threads, so the last one may still unlock after shutdown returned.
    struct Count {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

}  // namespace d73::server
