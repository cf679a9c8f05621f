#include "common/repeats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d73::log {
namespace {

constexpr Level I = Level::info;
constexpr Level W = Level::warning;

// Feeds lines at given times; returns everything written, one text per line.
struct Screen {
    RepeatFilter filter;
    std::vector<std::string> written;
    void line(std::int64_t ms, Level level, const std::string& message) {
        for (const auto& l : filter.take(level, message, ms))
            written.push_back(std::string(level_name(l.level)) + " " + l.message);
    }
};

// No unit: a reconnect attempt and its failure, four times a second.
void no_unit(Screen& c, std::int64_t from_ms, int attempts) {
    for (int k = 0; k < attempts; ++k) {
        c.line(from_ms + 250 * k, I, "Attempting reconnect...");
        c.line(from_ms + 250 * k + 1, W, "Connection failed: Connection refused");
    }
}

TEST(RepeatFilter, ACycleOfLinesIsWrittenOnceThenCountedWhenSomethingNewComes) {
    Screen c;
    no_unit(c, 0, 40);
    EXPECT_EQ(c.written,
              (std::vector<std::string>{"INFO Attempting reconnect...",
                                        "WARNING Connection failed: Connection refused"}));
    c.line(10'001, I, "Connected to DSP at 127.0.0.1:9761");
    EXPECT_EQ(c.written, (std::vector<std::string>{
                             "INFO Attempting reconnect...",
                             "WARNING Connection failed: Connection refused",
                             "INFO Attempting reconnect... (repeated 39 times)",
                             "WARNING Connection failed: Connection refused (repeated 39 times)",
                             "INFO Connected to DSP at 127.0.0.1:9761",
                         }));
}

TEST(RepeatFilter, DistinctLinesAndTheSameWordsAtAnotherLevelPassUnchanged) {
    Screen c;
    for (int i = 0; i < 5; ++i) c.line(i, I, "State refreshed " + std::to_string(i));
    c.line(10, W, "State refreshed 4");
    EXPECT_EQ(c.written.size(), 6u);
    EXPECT_EQ(c.written.back(), "WARNING State refreshed 4");
}

TEST(RepeatFilter, CountsComeOnceAMinuteWhileTheRepeatsGoOn) {
    Screen c;
    // Four times a second for two and a half minutes, one line only (the desktop's case).
    for (std::int64_t ms = 0; ms <= 150'000; ms += 250)
        c.line(ms, W, "Connection failed: timed out");
    EXPECT_EQ(c.written, (std::vector<std::string>{
                             "WARNING Connection failed: timed out",
                             "WARNING Connection failed: timed out (repeated 240 times)",
                             "WARNING Connection failed: timed out (repeated 240 times)",
                         }));
}

TEST(RepeatFilter, ALineThatStoppedIsNewAgainAfterItsCount) {
    Screen c;
    c.line(0, I, "DSP closed connection");
    c.line(100, I, "DSP closed connection");
    // Minutes later the unit drops the connection again: the user sees it.
    c.line(300'000, I, "DSP closed connection");
    EXPECT_EQ(c.written, (std::vector<std::string>{
                             "INFO DSP closed connection",
                             "INFO DSP closed connection (repeated 1 time)",
                             "INFO DSP closed connection",
                         }));
    // A line repeating at the edge of being forgotten is still a repeat.
    c.line(300'000 + RepeatFilter::FORGET_MS, I, "DSP closed connection");
    EXPECT_EQ(c.written.size(), 3u);
}

TEST(RepeatFilter, RemembersABoundedNumberOfLines) {
    Screen c;
    const int n = static_cast<int>(RepeatFilter::REMEMBERED) + 1;
    for (int i = 0; i < n; ++i) c.line(i, I, "line " + std::to_string(i));
    // The first line was forgotten to make room, so it is new again; the last is not.
    c.line(n, I, "line 0");
    c.line(n + 1, I, "line " + std::to_string(n - 1));
    EXPECT_EQ(c.written.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(c.written.back(), "INFO line 0");
}

}  // namespace
}  // namespace d73::log
