/*
 * Takes over the log's sink while the object lives and stores each line under a mutex, as session
 * threads log while a test polls. Queries work on a copy of the lines, so no lock is held while
 * they search.
 */
#pragma once
// Collects log lines for assertions; restores standard error when it goes.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.hpp"

namespace d73::test {

class LogCapture {
  public:
    LogCapture() {
        log::set_sink([this](log::Level level, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(message)});
        });
    }
    // Runs before the members are destroyed, so the sink lets go of this object first.
    ~LogCapture() { log::set_sink({}); }

    struct Line {
        log::Level level;
        std::string text;
    };
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.text);
        return out;
    }
    int count(std::string_view text) const {
        auto all = texts();
        return static_cast<int>(std::count(all.begin(), all.end(), std::string(text)));
    }
    int count_prefix(std::string_view prefix) const {
        int n = 0;
        // Matches only at position 0; each match adds one.
        for (const auto& t : texts()) n += t.rfind(prefix, 0) == 0;
        return n;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace d73::test
