#pragma once
// The desktop program's window. It opens at once with a connecting view that follows the
// handshake, then shows the page once the server answers. One program per user session:
// a second start brings the running window to the front.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace d73::shell {

inline constexpr const char* APP_ID = "com.varizi.D73";
// The title of the dialog that refuses a start while another program holds the data folder.
inline constexpr const char* REFUSAL_TITLE = "D73 data folder in use";

struct WindowOptions {
    std::string title;
    int width = 1440;
    int height = 920;
    int min_width = 1100;
    int min_height = 700;
};

using HandshakeProgress = std::function<void(int done, int total)>;

// The title of the question asked before the window closes.
inline constexpr const char* CLOSING_TITLE = "Close Varizi FIR DSP D73?";

// What a user should know before the window closes; offer_switch_off adds "Switch it off
// and close" beside "Close and leave it on" (else the answer is "Close"). Cancel is always
// there, focused and the default.
struct CloseQuestion {
    std::string text;
    bool offer_switch_off = false;
};

struct DesktopRun {
    WindowOptions window;
    std::string unit_address;        // shown while connecting, "127.0.0.1:9761"
    std::filesystem::path data_dir;  // holds the instance lock when there is no session bus
    // Looked in for the window's icon besides the icon theme: share/icons of the tree the
    // program runs from, installed or a build.
    std::filesystem::path icon_dir;
    // Runs on a worker thread while the connecting view shows: the handshake, the loops
    // and the server. The page's URL, or none when the server could not start.
    std::function<std::optional<std::string>(const HandshakeProgress&)> start;
    // Asked on the window's loop when the window is to close; none closes at once.
    std::function<std::optional<CloseQuestion>()> closing;
    // Switches the generators off; the failures' text, empty when all went.
    std::function<std::string()> switch_off;
};

// The exit status: 0 once the window is closed or a running program's window was brought
// to the front; 1 without a display, or while another program holds the data folder (said
// on standard error and in a dialog).
int run_desktop(const DesktopRun& run);

}  // namespace d73::shell
