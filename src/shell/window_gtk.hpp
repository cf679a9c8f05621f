#pragma once
// The native window: a web view showing the page. Runs its loop on the calling thread
// until the window is closed.

#include <string>

namespace d73::shell {

struct WindowOptions {
    std::string title;
    std::string url;
    int width = 1440;
    int height = 920;
    int min_width = 1100;
    int min_height = 700;
};

// False when no display could be opened.
bool run_window(const WindowOptions& options);

}  // namespace d73::shell
