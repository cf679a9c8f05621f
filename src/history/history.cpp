#include "history/history.hpp"

#include <chrono>

#include "common/log.hpp"

namespace d73::history {
namespace {

// Rows enough to be worth a commit before the time is up.
constexpr std::size_t BATCH_ROWS = 5000;
// Rows kept waiting while the file cannot keep up; beyond them the newest are dropped.
constexpr std::size_t QUEUE_LIMIT = 200000;
constexpr auto PRUNE_EVERY = std::chrono::hours(1);

std::int64_t _now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

History::History(std::filesystem::path path, Seconds commit_every, Retention retention)
    : path_(std::move(path)), commit_every_(commit_every), retention_(retention) {
    try {
        store_.emplace(path_, Store::Mode::write);
        status_.running = true;
    } catch (const StoreError& e) {
        stop_with(e.what());
    }
    thread_ = std::thread([this] { run(); });
}

History::~History() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void History::stop_with(const std::string& error) {
    {
        std::lock_guard lock(mutex_);
        status_ = {false, error};
        queue_.clear();
    }
    log::warning("History stopped: " + error);
    written_.notify_all();
}

void History::take(const UnitEvent& event) {
    std::vector<Row> rows;
    {
        std::lock_guard reading(reader_mutex_);
        rows = rows_of(event, reader_);
    }
    if (rows.empty()) return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!status_.running) return;
        // The writer waits for a first row, then for its time or a full batch: only those
        // wake it, not every row (a wake-up a change costs more than the row's insert).
        wake = queue_.empty();
        for (auto& r : rows) {
            if (queue_.size() >= QUEUE_LIMIT) break;
            queue_.push_back(std::move(r));
            ++queued_;
            wake = wake || queue_.size() == BATCH_ROWS;
        }
    }
    if (wake) wake_.notify_one();
}

void History::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queued_;
    flush_now_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return written_count_ >= target || !status_.running; });
}

Status History::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::vector<Row> History::query(const Filter& filter) const {
    Store reader(path_, Store::Mode::read);
    return reader.query(filter);
}

void History::run() {
    using Clock = std::chrono::steady_clock;
    const auto commit_every = std::chrono::duration_cast<Clock::duration>(commit_every_);
    auto next_prune = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (status_.running && Clock::now() >= next_prune) {
            lock.unlock();
            try {
                store_->prune(_now_ms() - retention_.days * 24 * 3600 * 1000, retention_.rows);
            } catch (const StoreError& e) {
                stop_with(e.what());
            }
            next_prune = Clock::now() + PRUNE_EVERY;
            lock.lock();
        }
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        // The first row waiting starts the clock: it is on disk within commit_every.
        const auto due = Clock::now() + commit_every;
        wake_.wait_until(lock, due,
                         [&] { return stopping_ || flush_now_ || queue_.size() >= BATCH_ROWS; });
        flush_now_ = false;
        std::vector<Row> rows(std::make_move_iterator(queue_.begin()),
                              std::make_move_iterator(queue_.end()));
        queue_.clear();
        lock.unlock();
        try {
            store_->insert(rows);
        } catch (const StoreError& e) {
            stop_with(e.what());
        }
        lock.lock();
        written_count_ += rows.size();
        written_.notify_all();
    }
}

}  // namespace d73::history
