#pragma once
// The history of every change and event: rows queued by the event bus's thread and written
// by a thread of its own, committed at least every `commit_every`, so a crash of the program
// loses at most that much. A file that cannot be written stops the history, with a warning
// and a status the page shows; it never stops control.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_row.hpp"
#include "history/store.hpp"
#include "session/timing.hpp"
#include "session/unit_event.hpp"

namespace d73::history {

inline constexpr const char* HISTORY_FILE_NAME = "events.db";

struct Retention {
    std::int64_t days = 90;
    std::int64_t rows = 1'000'000;
};

struct Status {
    bool running = false;
    std::string error;  // why it stopped; empty while it runs
};

class History {
  public:
    // Opens or creates the file at once; a failure leaves the history stopped.
    History(std::filesystem::path path, Seconds commit_every, Retention retention = {});
    // Writes what is queued, then stops.
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The bus's taker: the event's rows join the queue. Never waits for the file.
    void take(const UnitEvent& event);
    // Returns once every row queued before the call is committed (or the history stopped).
    void flush();

    Status status() const;
    const std::filesystem::path& path() const { return path_; }
    // Rows of the file, newest first, through a reader of its own; throws StoreError.
    std::vector<Row> query(const Filter& filter) const;

  private:
    void run();
    void stop_with(const std::string& error);

    const std::filesystem::path path_;
    const Seconds commit_every_;
    const Retention retention_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Row> queue_;            // guarded by mutex_
    std::uint64_t queued_ = 0;         // guarded by mutex_
    std::uint64_t written_count_ = 0;  // guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_
    bool flush_now_ = false;           // guarded by mutex_
    Status status_;                    // guarded by mutex_
    std::optional<Store> store_;       // writer thread only, once open
    ChangeReader reader_;              // guarded by reader_mutex_
    std::mutex reader_mutex_;
    std::thread thread_;  // last
};

}  // namespace d73::history
