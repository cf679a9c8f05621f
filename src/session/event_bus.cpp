#include "session/event_bus.hpp"

#include <algorithm>

#include "common/log.hpp"

namespace d73 {

namespace {
// Past this many waiting, the bus is woken at once rather than let them pile up.
constexpr std::size_t WAKE_AT = 4096;
}  // namespace

EventBus::EventBus(Seconds delivery, std::size_t limit)
    : delivery_(delivery), limit_(limit), thread_([this] { run(); }) {}

EventBus::~EventBus() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

int EventBus::take(Taker taker) {
    std::lock_guard lock(takers_mutex_);
    takers_.emplace_back(next_id_, std::move(taker));
    return next_id_++;
}

void EventBus::take_off(int id) {
    std::lock_guard lock(takers_mutex_);
    std::erase_if(takers_, [&](const auto& t) { return t.first == id; });
}

void EventBus::publish(UnitEvent event) {
    if (event.time == std::chrono::system_clock::time_point{})
        event.time = std::chrono::system_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= limit_) {
            ++dropped_;
            return;
        }
        queue_.push_back(std::move(event));
        ++published_;
        // A bus that found nothing last time sleeps until told: only the first event after
        // a quiet spell wakes it from here.
        if (queue_.size() < WAKE_AT && !asleep_) return;
        asleep_ = false;
    }
    wake_.notify_one();
}

void EventBus::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = published_;
    flushing_ = true;
    wake_.notify_one();
    delivered_.wait(lock, [&] { return done_ >= target || stopping_; });
}

std::uint64_t EventBus::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void EventBus::run() {
    const auto delivery = std::chrono::duration_cast<std::chrono::nanoseconds>(delivery_);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) return;  // all delivered
            flushing_ = false;      // whatever a flush waits for has been delivered
            // An idle program's bus wakes no more than its units' events ask.
            if (wake_.wait_for(lock, delivery, [&] { return stopping_ || flushing_; })) continue;
            if (!queue_.empty()) continue;
            asleep_ = true;
            wake_.wait(lock, [&] { return stopping_ || flushing_ || !asleep_; });
            asleep_ = false;
            continue;
        }
        // Everything waiting at once: one hand-off and one wake-up of a flush a round, not
        // one an event.
        std::deque<UnitEvent> events;
        events.swap(queue_);
        lock.unlock();
        {
            std::lock_guard takers(takers_mutex_);
            for (const UnitEvent& event : events)
                for (const auto& [id, taker] : takers_) {
                    try {
                        taker(event);
                    } catch (const std::exception& e) {
                        log::warning("An event's taker failed: " + std::string(e.what()));
                    }
                }
        }
        lock.lock();
        done_ += events.size();
        delivered_.notify_all();
    }
}

}  // namespace d73
