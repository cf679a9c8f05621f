#pragma once
// Where the units' events meet their takers (the history, OSC subscribers). Publishing only
// queues the event, without waking anyone: the bus's own thread looks for events every
// `delivery` and calls the takers one after another, so neither a slow taker nor the
// wake-up of its thread holds up a frame to a unit. A look that finds nothing puts the
// bus to sleep until the next publish, so an idle program's bus does not wake at all.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "session/timing.hpp"
#include "session/unit_event.hpp"

namespace d73 {

class EventBus {
  public:
    using Taker = std::function<void(const UnitEvent&)>;

    // Events beyond `limit` waiting are dropped, and counted, rather than let a stuck taker
    // use up the memory.
    explicit EventBus(Seconds delivery = Timing::real().event_delivery, std::size_t limit = 100000);
    // Delivers what is queued, then stops.
    ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Takers are called in the order they were added; one that throws is skipped for that
    // event. Returns an id for take_off.
    int take(Taker taker);
    void take_off(int id);

    // Never waits for a taker; the time is stamped here when the event has none.
    void publish(UnitEvent event);
    // Returns once every event published before the call has been delivered.
    void flush();
    std::uint64_t dropped() const;

  private:
    void run();

    const Seconds delivery_;
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable delivered_;
    std::deque<UnitEvent> queue_;  // guarded by mutex_
    std::uint64_t published_ = 0;  // guarded by mutex_
    std::uint64_t done_ = 0;       // guarded by mutex_
    std::uint64_t dropped_ = 0;    // guarded by mutex_
    bool stopping_ = false;        // guarded by mutex_
    bool flushing_ = false;        // guarded by mutex_
    bool asleep_ = false;          // guarded by mutex_: waiting for a publish to wake it
    std::mutex takers_mutex_;      // held while takers run, so take_off waits for them
    std::vector<std::pair<int, Taker>> takers_;
    int next_id_ = 0;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace d73
