/*
 * Collects the blocks touched by edits and hands them to check_ in one call once settle_ has
 * passed without a further edit. note adds to pending_ and moves last_edit_ on; a thread, started
 * by the first enable that turns checking on, sleeps until blocks are pending and the settle time
 * is over. mutex_ guards what both sides share.
 */
#include "session/edit_check.hpp"

namespace d73 {

EditCheck::EditCheck(Seconds settle, Check check) : settle_(settle), check_(std::move(check)) {}

EditCheck::~EditCheck() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake_.notify_all();
        thread_.join();
    }
}

void EditCheck::enable(bool on) {
    std::lock_guard lock(mutex_);
    enabled_ = on;
    if (!on) pending_.clear();
    if (on && !thread_.joinable())
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    wake_.notify_all();
}

bool EditCheck::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void EditCheck::note(const std::set<int>& blocks) {
    if (blocks.empty()) return;
    std::lock_guard lock(mutex_);
    if (!enabled_) return;
    pending_.insert(blocks.begin(), blocks.end());
    last_edit_ = std::chrono::steady_clock::now();
    wake_.notify_all();
}

void EditCheck::forget() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

void EditCheck::run(const std::stop_token& stop) {
    const auto settle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(settle_);
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (pending_.empty()) {
            wake_.wait(lock, stop, [&] { return !pending_.empty(); });
            continue;
        }
        // With a settle time of 2 s, edits at 0 s and 1.5 s are checked together at 3.5 s.
        const auto due = last_edit_ + settle;
        if (std::chrono::steady_clock::now() < due) {
            // A new edit moves the time on; the wait then starts again.
            wake_.wait_until(lock, stop, due, [&] { return last_edit_ + settle != due; });
            continue;
        }
        std::set<int> blocks;
        blocks.swap(pending_);
        // Unlocked for the check, so note can go on collecting into the set the swap left empty,
        // for a later round.
        lock.unlock();
        check_(blocks);
        lock.lock();
    }
}

}  // namespace d73
