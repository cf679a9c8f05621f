/*
 * Admits one writer at a time by ticket number and spaces the writes; both callbacks run with the
 * mutex released, while the turn itself keeps other writers out.
 */
#include "session/pacer.hpp"

#include <thread>

namespace d73 {

bool FramePacer::run(const std::function<bool()>& ready, const std::function<bool()>& write) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_cv_.wait(lock, [&] { return serving_ == ticket; });
    // Only the holder of the turn changes last_write_, so this value stays current after the
    // unlock. Before any write, the minimum time means no sleep.
    const auto earliest = last_write_ ? *last_write_ + gap_ : Clock::time_point::min();
    lock.unlock();

    // Whatever happens, the next writer gets its turn.
    struct Pass {
        FramePacer& pacer;
        bool wrote = false;
        ~Pass() {
            {
                std::lock_guard done(pacer.mutex_);
                if (wrote) pacer.last_write_ = Clock::now();
                ++pacer.serving_;
            }
            pacer.turn_cv_.notify_all();
        }
    } pass{*this};

    if (!ready()) return false;
    std::this_thread::sleep_until(earliest);
    pass.wrote = write();
    return pass.wrote;
}

}  // namespace d73
