/*
 * Checks how log lines are formatted, which of them reach standard error under each console
 * setting, how a sink receives them, and the hex helper. The time tests share a fixture that pins
 * the time zone. The console tests push the same traffic through a helper that redirects standard
 * error into a temporary file. Time zone, format, console and sink are process-wide, so the tests
 * that change them put them back.
 */
#include "common/log.hpp"
#include "common/hex.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace d73::log {
namespace {

// 2026-03-04 05:06:07.089 UTC
constexpr std::int64_t T = 1772600767089;

// Pins local time to UTC for one test and restores the old zone afterwards. `had_tz_` keeps an
// unset TZ apart from an empty one, so an unset variable is unset again.
class LocalTimeUtc : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        if (had_tz_) old_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        // The C library need not reread TZ on each conversion; tzset makes the change take effect.
        tzset();
    }
    void TearDown() override {
        if (had_tz_) {
            setenv("TZ", old_tz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool had_tz_ = false;
    std::string old_tz_;
};

// T ends in 089 ms, so T - 89 checks the zero padding and T + 910 the last millisecond of the same
// second. For -1, truncating division would give second 0 and -1 ms; the expected line needs
// rounding down, to second -1 and 999 ms.
TEST_F(LocalTimeUtc, BareServerLines) {
    const struct {
        std::int64_t ms;
        Level level;
        const char* message;
        const char* line;
    } cases[] = {
        {T, Level::info, "SENT  10020001014010034",
         "2026-03-04 05:06:07,089  INFO  SENT  10020001014010034"},
        {T, Level::warning, "Send failed: Broken pipe",
         "2026-03-04 05:06:07,089  WARNING  Send failed: Broken pipe"},
        {T - 89, Level::info, "", "2026-03-04 05:06:07,000  INFO  "},
        {T + 910, Level::info, "x", "2026-03-04 05:06:07,999  INFO  x"},
        // Before the epoch the milliseconds still count up from the second before.
        {-1, Level::info, "x", "1969-12-31 23:59:59,999  INFO  x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(format_bare_line(c.ms, c.level, c.message), c.line);
        EXPECT_EQ(format_line(Format::bare_server, c.ms, c.level, c.message), c.line);
    }
}

TEST_F(LocalTimeUtc, BareServerUsesLocalTime) {
    // POSIX zone offsets count westwards, so "CET-1" is one hour ahead of UTC and 05:06 becomes
    // 06:06. TearDown undoes this change as well.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(format_bare_line(T, Level::info, "m"), "2026-03-04 06:06:07,089  INFO  m");
}

TEST(LogFormat, DesktopDropsInformation) {
    EXPECT_EQ(format_line(Format::desktop, T, Level::info, "SENT  1002"), std::nullopt);
    EXPECT_EQ(format_line(Format::desktop, T, Level::warning, "Connection failed: timed out"),
              "WARNING: Connection failed: timed out");
}

// What reaches standard error for one run of lines under a format and a console.
std::vector<std::string> written(Format format, const Console& console,
                                 const std::function<void()>& lines) {
    std::FILE* file = std::tmpfile();
    // Sends text buffered earlier to the real standard error before the descriptor is switched.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file), STDERR_FILENO);
    set_format(format);
    set_console(console);
    lines();
    // Every run ends on the same settings, so none leaks into the next test.
    set_console({});
    set_format(Format::desktop);
    // Has to come before the descriptor is restored, or lines still buffered would miss the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::vector<std::string> out;
    // The duplicated descriptor shares the file's offset, which now stands at the end.
    std::rewind(file);
    char buf[512];
    while (std::fgets(buf, sizeof buf, file)) {
        // fgets keeps the newline, so the expected texts end in one. The cut of 25 below is the
        // 23-character time stamp plus two spaces.
        std::string line(buf);
        // Bare-server lines lose their time stamp, which is checked above.
        if (format == Format::bare_server) line = line.substr(25);
        out.push_back(line);
    }
    std::fclose(file);
    return out;
}

// Two identical rounds with a different frame in each. The repeats are not adjacent, so a filter
// that compares only with the previous line would miss them.
void traffic() {
    info("Attempting reconnect...");
    frame("SENT  1002");
    warning("Connection failed: Connection refused");
    info("Attempting reconnect...");
    frame("RECV  1002");
    warning("Connection failed: Connection refused");
    info("Connected");
}

TEST(LogConsole, FileKeepsEveryLineTerminalLeavesOutFramesAndRepeats) {
    using V = std::vector<std::string>;
    const V every = {"INFO  Attempting reconnect...\n",
                     "INFO  SENT  1002\n",
                     "WARNING  Connection failed: Connection refused\n",
                     "INFO  Attempting reconnect...\n",
                     "INFO  RECV  1002\n",
                     "WARNING  Connection failed: Connection refused\n",
                     "INFO  Connected\n"};
    EXPECT_EQ(written(Format::bare_server, {}, traffic), every) << "a file or a pipe";
    // Seven lines less two frames leaves five. The second round is held back and comes out as
    // counts when "Connected" arrives.
    EXPECT_EQ(
        written(Format::bare_server, {.frames = false, .collapse = true}, traffic),
        (V{"INFO  Attempting reconnect...\n", "WARNING  Connection failed: Connection refused\n",
           "INFO  Attempting reconnect... (repeated 1 time)\n",
           "WARNING  Connection failed: Connection refused (repeated 1 time)\n",
           "INFO  Connected\n"}))
        << "a terminal";
    // The two frames differ, so both are written. RECV stands ahead of the counts: a new frame
    // does not bring them out, "Connected" does.
    EXPECT_EQ(written(Format::bare_server, {.frames = true, .collapse = true}, traffic),
              (V{"INFO  Attempting reconnect...\n", "INFO  SENT  1002\n",
                 "WARNING  Connection failed: Connection refused\n", "INFO  RECV  1002\n",
                 "INFO  Attempting reconnect... (repeated 1 time)\n",
                 "WARNING  Connection failed: Connection refused (repeated 1 time)\n",
                 "INFO  Connected\n"}))
        << "a terminal, verbose";
    // "Connected" is information and is dropped here, so nothing releases the count of the second
    // warning.
    EXPECT_EQ(written(Format::desktop, {.collapse = true}, traffic),
              (V{"WARNING: Connection failed: Connection refused\n"}))
        << "the desktop: warnings only, the count follows with the next warning that differs";
    EXPECT_EQ(written(Format::desktop, {.desktop_information = true}, traffic),
              (V{"INFO: Attempting reconnect...\n", "INFO: SENT  1002\n",
                 "WARNING: Connection failed: Connection refused\n",
                 "INFO: Attempting reconnect...\n", "INFO: RECV  1002\n",
                 "WARNING: Connection failed: Connection refused\n", "INFO: Connected\n"}))
        << "the desktop, verbose";
}

// 0x02 must keep its leading zero and 0xAB must come out in lower case.
TEST(Hex, LowercaseWithoutSeparators) {
    const std::uint8_t frame[] = {0x10, 0x02, 0x00, 0x01, 0x01, 0x40, 0x10, 0x03, 0x41, 0xAB, 0xFF};
    EXPECT_EQ(d73::hex(frame),
              "10020001014010034"
              "1abff");
    EXPECT_EQ(d73::hex({}), "");
}

// Four threads write 100 lines each, and odd indexes are warnings: 4 x 50 = 200 of 400. The first
// letter repeats the level, so a message paired with another line's level would show.
TEST(LogSink, CapturesEveryLineFromManyThreads) {
    std::vector<std::pair<Level, std::string>> lines;
    set_sink([&](Level level, std::string_view message) {
        lines.emplace_back(level, std::string(message));  // the facility serialises calls
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                if (i % 2) {
                    warning("w" + std::to_string(t));
                } else {
                    info("i" + std::to_string(t));
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // The sink refers to the local vector, so it is removed before that goes out of scope, and
    // only after all writers have joined.
    set_sink({});

    ASSERT_EQ(lines.size(), 400u);
    int warnings = 0;
    for (const auto& [level, message] : lines) {
        ASSERT_EQ(message.size(), 2u);
        EXPECT_EQ(level == Level::warning, message[0] == 'w');
        warnings += level == Level::warning;
    }
    EXPECT_EQ(warnings, 200);
}

}  // namespace
}  // namespace d73::log
