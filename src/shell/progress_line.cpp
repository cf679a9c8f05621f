/*
 * Redraws one terminal line in place: show erases the line and writes the new text without a
 * newline, so the next call starts on the same line. A mutex keeps calls from different threads
 * from mixing their bytes.
 */
#include "shell/progress_line.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace d73::shell {

namespace {
constexpr std::string_view LINE_START_AND_ERASE = "\r\033[K";
}  // namespace

std::string progress_text(std::string_view host, int port, int done, int total) {
    return "Connecting to " + std::string(host) + ":" + std::to_string(port) + " \u2026 " +
           std::to_string(done) + "/" + std::to_string(total);
}

bool is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

bool same_terminal(int a, int b) {
    struct stat sa {
    }, sb{};
    if (!is_terminal(a) || !is_terminal(b) || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0)
        return false;
    // st_rdev identifies the terminal device itself, while st_dev would only name the file system
    // holding its node.
    return sa.st_rdev == sb.st_rdev;
}

void ProgressLine::_write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that went away takes no progress
        // A write may take only part of the bytes; the rest follows in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ProgressLine::show(std::string_view text) {
    std::lock_guard lock(mutex_);
    _write(std::string(LINE_START_AND_ERASE) + std::string(text));
    shown_ = true;
}

void ProgressLine::clear() {
    std::lock_guard lock(mutex_);
    // Lets a log hook call this before every line: only the first call after a show writes
    // anything.
    if (!shown_) return;
    _write(LINE_START_AND_ERASE);
    shown_ = false;
}

}  // namespace d73::shell
