#include "common/log.hpp"

#include "common/repeats.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include <unistd.h>

namespace d73::log {
namespace {

struct LogState {
    std::mutex mutex;
    Format format = Format::desktop;
    Sink sink;
    std::function<void()> before_line;
    Console console;
    RepeatFilter repeats;
};

// Built on first use, so logging from another file's static initialiser finds it ready.
LogState& _state() {
    static LogState state;
    return state;
}

thread_local Tag thread_tag;
std::atomic<bool> tags_shown{false};

std::int64_t _now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::optional<std::string> _line(Format format, bool desktop_information, std::int64_t now_ms,
                                 Level level, std::string_view message) {
    auto line = format_line(format, now_ms, level, message);
    if (!line && desktop_information)
        line = std::string(level_name(level)) + ": " + std::string(message);
    if (line) line->push_back('\n');
    return line;
}

// One write per line, straight to the descriptor: the kernel keeps each write whole, and
// standard error has no buffer to gain from.
void _put(std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void _write(LogState& st, std::int64_t now_ms, Level level, std::string_view message) {
    const auto line = _line(st.format, st.console.desktop_information, now_ms, level, message);
    if (!line) return;
    if (st.before_line) st.before_line();
    _put(*line);
}

// Whether a frame line goes anywhere, kept apart from the lock: the callers skip writing
// out the bytes for a line nobody takes.
std::atomic<bool> frames_kept_now{false};  // desktop mode, as the state starts

void _settings_changed(const LogState& st) {
    const bool information = st.format == Format::bare_server || st.console.desktop_information;
    frames_kept_now.store(static_cast<bool>(st.sink) || (st.console.frames && information));
}

void _emit(Level level, std::string_view text, bool is_frame = false) {
    // Worked out before the lock: a tag reads the unit's own record.
    std::string tagged;
    if (thread_tag && tags_shown.load()) tagged = thread_tag() + ": " + std::string(text);
    const std::string_view message = tagged.empty() ? text : std::string_view(tagged);
    LogState& st = _state();
    std::unique_lock lock(st.mutex);
    if (st.sink) {
        st.sink(level, message);
        return;
    }
    if (is_frame && !st.console.frames) return;
    // Desktop mode drops information unless asked; a dropped line never counts as a repeat.
    if (level == Level::info && st.format == Format::desktop && !st.console.desktop_information)
        return;
    const std::int64_t now = _now_ms();
    // Frame lines, when shown, are the wire itself: every one is written.
    if (!st.console.collapse || is_frame) {
        if (st.before_line) return _write(st, now, level, message);
        // Nothing to wipe first: the line is made and written outside the lock, since a
        // rig's units log at the same instants.
        const Format format = st.format;
        const bool information = st.console.desktop_information;
        lock.unlock();
        if (const auto line = _line(format, information, now, level, message)) _put(*line);
        return;
    }
    for (const auto& line : st.repeats.take(level, message, now))
        _write(st, now, line.level, line.message);
}

}  // namespace

TagScope::TagScope(Tag tag) : previous_(std::exchange(thread_tag, std::move(tag))) {}

TagScope::~TagScope() {
    thread_tag = std::move(previous_);
}

Tag current_tag() {
    return thread_tag;
}

void set_tags_shown(bool shown) {
    tags_shown.store(shown);
}

std::string_view level_name(Level level) {
    return level == Level::info ? "INFO" : "WARNING";
}

std::string_view switch_word(bool on) {
    return on ? "True" : "False";
}

void set_format(Format format) {
    LogState& st = _state();
    std::lock_guard lock(st.mutex);
    st.format = format;
    _settings_changed(st);
}

void set_sink(Sink sink) {
    LogState& st = _state();
    std::lock_guard lock(st.mutex);
    st.sink = std::move(sink);
    _settings_changed(st);
}

void set_before_line(std::function<void()> hook) {
    LogState& st = _state();
    std::lock_guard lock(st.mutex);
    st.before_line = std::move(hook);
}

void set_console(const Console& console) {
    LogState& st = _state();
    std::lock_guard lock(st.mutex);
    st.console = console;
    st.repeats = {};
    _settings_changed(st);
}

void info(std::string_view message) {
    _emit(Level::info, message);
}
bool frames_kept() {
    return frames_kept_now.load(std::memory_order_relaxed);
}
void frame(std::string_view message) {
    _emit(Level::info, message, true);
}
void warning(std::string_view message) {
    _emit(Level::warning, message);
}

std::string format_bare_line(std::int64_t epoch_ms, Level level, std::string_view message) {
    // Floor division so that times before the epoch still get 0-999 ms.
    std::int64_t secs = epoch_ms / 1000;
    std::int64_t ms = epoch_ms % 1000;
    if (ms < 0) {
        ms += 1000;
        secs -= 1;
    }
    // A busy rig logs hundreds of frames a second: the local time is worked out once a
    // second per thread, not for every line.
    thread_local std::int64_t stamp_secs = INT64_MIN;
    thread_local char stamp[64];
    thread_local std::size_t stamp_len = 0;
    if (secs != stamp_secs) {
        std::time_t t = static_cast<std::time_t>(secs);
        std::tm tm{};
        localtime_r(&t, &tm);
        stamp_len = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        stamp_secs = secs;
    }
    std::string out;
    out.reserve(stamp_len + 15 + message.size());
    out.append(stamp, stamp_len);
    const int m = static_cast<int>(ms);
    out += ',';
    out += static_cast<char>('0' + m / 100);
    out += static_cast<char>('0' + m / 10 % 10);
    out += static_cast<char>('0' + m % 10);
    out += "  ";
    out += level_name(level);
    out += "  ";
    out += message;
    return out;
}

std::optional<std::string> format_line(Format format, std::int64_t epoch_ms, Level level,
                                       std::string_view message) {
    if (format == Format::bare_server) return format_bare_line(epoch_ms, level, message);
    // Desktop mode leaves the threshold at warning, so information is dropped.
    if (level == Level::info) return std::nullopt;
    std::string out(level_name(level));
    out += ": ";
    out += message;
    return out;
}

}  // namespace d73::log
