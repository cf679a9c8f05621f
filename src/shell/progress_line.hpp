#pragma once
// The handshake's progress as one line on a terminal, redrawn in place and wiped before
// anything else is written to the same terminal.

#include <mutex>
#include <string>
#include <string_view>

namespace d73::shell {

// "Connecting to 127.0.0.1:9761 … 34/69"
std::string progress_text(std::string_view host, int port, int done, int total);

// Whether fd is a terminal, and whether two descriptors write to the same one.
bool is_terminal(int fd);
bool same_terminal(int a, int b);

class ProgressLine {
  public:
    explicit ProgressLine(int fd) : fd_(fd) {}
    void show(std::string_view text);
    // Leaves the cursor at the start of an empty line; nothing when nothing is shown.
    void clear();

  private:
    void _write(std::string_view bytes);
    const int fd_;
    std::mutex mutex_;
    bool shown_ = false;
};

}  // namespace d73::shell
