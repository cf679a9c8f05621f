#include "programs_common.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <X11/Xlib.h>

#include "common/hex.hpp"
#include "protocol/commands.hpp"

namespace d73::test {
namespace {

const auto* const private_loopback = ::testing::AddGlobalTestEnvironment(new PrivateLoopback);

// Sends WM_DELETE_WINDOW, the window manager's close request.
bool ask_to_close(const std::string& display, unsigned long window) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(dpy, window, False, NoEventMask, &ev) != 0;
    XFlush(dpy);
    XCloseDisplay(dpy);
    return sent;
}

// A free X display number: no socket and no lock file for it.
int free_display(int from) {
    for (int n = from; n < 99; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
    return -1;
}

// An X display of its own for one test. Tests run side by side may pick the same free
// number; the one whose Xvfb does not hold the display's lock file tries the next.
struct VirtualScreen {
    int n = -1;
    std::string name;
    TempDir dir;
    std::unique_ptr<Process> xvfb;

    VirtualScreen() {
        for (int from = 57; from > 0 && from < 99; from = n + 1) {
            n = free_display(from);
            if (n < 0) return;
            name = ":" + std::to_string(n);
            xvfb = std::make_unique<Process>(
                "/usr/bin/Xvfb",
                std::vector<std::string>{name, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                dir.path());
            if (eventually([&] { return ours() || xvfb->exited(); }, 20) && ours()) return;
            xvfb.reset();
        }
        n = -1;
    }
    // Xvfb writes its pid into the display's lock file once the display is up.
    bool ours() {
        std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
        long pid = 0;
        return lock >> pid && pid == xvfb->pid() &&
               fs::exists("/tmp/.X11-unix/X" + std::to_string(n));
    }
    bool up() { return n > 0 && xvfb && ours(); }
    std::string run(const std::string& command) {
        return run_capture("DISPLAY=" + name + " " + command);
    }
    std::string windows() { return run("xdotool search --name 'Varizi FIR DSP D73' 2>/dev/null"); }
    // A screenshot into the build's test-artifacts; true when the middle of the window
    // shows the colour ("#FF0000": the red test page).
    bool shows(const std::string& file, const std::string& colour = "#FF0000") {
        const fs::path artifacts = BIN.parent_path() / "test-artifacts";
        fs::create_directories(artifacts);
        const std::string shot = (artifacts / file).string();
        run("import -window root " + shot + " 2>/dev/null");
        return run_capture("convert " + shot + " -crop 1x1+700+450 -depth 8 txt:- 2>/dev/null")
                   .find(colour) != std::string::npos;
    }
    bool shows_red_page(const std::string& file) { return shows(file); }
    std::string dialogs() {
        return run(std::string("xdotool search --name '") + shell_closing_title + "' 2>/dev/null");
    }
    static constexpr const char* shell_closing_title = "Close Varizi FIR DSP D73?";
};

bool have_x_tools() {
    return !run_capture("command -v Xvfb").empty() && !run_capture("command -v xdotool").empty();
}

// A page that fills the view with one colour, so a screenshot shows it was drawn.
constexpr const char* RED_PAGE =
    "<!doctype html><html><body style=\"margin:0;background:#ff0000;height:100vh\"></body></html>";

// A page that saves a small file as soon as it shows, as the setup sheet's button does.
constexpr const char* SAVING_PAGE =
    "<!doctype html><html><body><script>"
    "const a = document.createElement('a');"
    "a.href = URL.createObjectURL(new Blob(['Show,Unit\\r\\n'], {type: 'text/csv'}));"
    "a.download = 'D73 sheet test.csv'; document.body.append(a); a.click();"
    "</script></body></html>";

// The file goes where the desktop's save dialog says; nothing is written unasked.
TEST(ShellDesktopProcess, AFileThePageSavesGoesWhereTheSaveDialogSays) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    VirtualScreen x;
    ASSERT_TRUE(x.up());
    ResettingPort unit("127.0.0.2", 9761);
    Sandbox box("d73-desktop", "127.0.0.2", SAVING_PAGE);
    const fs::path home = box.root / "home", chosen = box.root / "chosen.csv";
    Process desktop(box.bin / "d73-desktop", {}, box.root.path(),
                    {{"DISPLAY", x.name}, {"WAYLAND_DISPLAY", ""}, {"HOME", home.string()}});
    std::string dialog;
    ASSERT_TRUE(eventually(
        [&] {
            dialog = x.run("xdotool search --name '^Save$' 2>/dev/null");
            return !dialog.empty();
        },
        60))
        << desktop.err();
    dialog = dialog.substr(0, dialog.find('\n'));
    const auto saved_anywhere = [&] {
        for (const auto& e : fs::recursive_directory_iterator(box.root.path()))
            if (e.path().extension() == ".csv") return true;
        return false;
    };
    EXPECT_FALSE(saved_anywhere()) << "nothing is written before the dialog answers";
    x.run("xdotool windowfocus --sync " + dialog + " key ctrl+a type '" + chosen.string() + "'");
    x.run("xdotool windowfocus --sync " + dialog + " key Return");
    ASSERT_TRUE(eventually([&] { return fs::exists(chosen) && fs::file_size(chosen) == 11; }, 30))
        << desktop.err();
    std::ifstream in(chosen, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Show,Unit\r\n");
}

TEST(ShellDesktopProcess, WindowShowsThePage) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    VirtualScreen x;
    ASSERT_TRUE(x.up());
    // Every attempt at the unit fails the same way until the address starts refusing.
    ResettingPort unit("127.0.0.2", 9761);
    Sandbox box("d73-desktop", "127.0.0.2", RED_PAGE);
    // The tree's icons beside bin/, as the build and an install have them.
    fs::copy(BIN.parent_path() / "share", box.root / "share", fs::copy_options::recursive);
    Process desktop(
        box.bin / "d73-desktop", {}, box.root.path(),
        {{"DISPLAY", x.name}, {"WAYLAND_DISPLAY", ""}, {"HOME", (box.root / "home").string()}});
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            id = x.windows();
            return !id.empty();
        },
        60))
        << desktop.err();
    id = id.substr(0, id.find('\n'));
    EXPECT_EQ(x.run("xdotool getwindowname " + id), "Varizi FIR DSP D73\n");
    const std::string geometry = x.run("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Geometry: 1440x920"), std::string::npos) << geometry;
    EXPECT_TRUE(eventually([&] { return x.shows_red_page("desktop-window.png"); }, 60))
        << "the page was not drawn; see test-artifacts/desktop-window.png";
    // The launcher's icon is the window's too.
    const std::string icon = x.run("xprop -id " + id + " _NET_WM_ICON | head -n 2");
    EXPECT_NE(icon.find("_NET_WM_ICON(CARDINAL) ="), std::string::npos) << icon;

    // A warning that repeats is written once, its count when another comes.
    if (unit.listening()) {
        EXPECT_TRUE(eventually([&] { return unit.accepted() >= 6; }, 30));
        unit.stop();
        const std::string reset = "WARNING: Connection failed: Connection reset by peer";
        EXPECT_TRUE(eventually(
            [&] { return desktop.err().find(reset + " (repeated ") != std::string::npos; }, 30))
            << desktop.err();
        EXPECT_EQ(count_of(desktop.err(), reset + "\n"), 1u) << desktop.err();
    }

    // Closing the window, as a window manager's close button does, ends the process.
    ASSERT_TRUE(ask_to_close(x.name, std::stoul(id)));
    int status = -1;
    EXPECT_TRUE(eventually([&] { return desktop.exited(&status); }, 20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The frame that switches the generator off, as the emulator logs it.
std::string generator_off_hex() {
    return hex(frames::set_generator(0));
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The colour of one pixel of the screen ("#RRGGBB"), from a screenshot into test-artifacts.
std::string colour_at(VirtualScreen& x, const std::string& file, int px, int py) {
    const fs::path artifacts = BIN.parent_path() / "test-artifacts";
    fs::create_directories(artifacts);
    const std::string shot = (artifacts / file).string();
    x.run("import -window root " + shot + " 2>/dev/null");
    const std::string txt = run_capture("convert " + shot + " -crop 1x1+" + std::to_string(px) +
                                        "+" + std::to_string(py) + " -depth 8 txt:- 2>/dev/null");
    // "0,0: (31,111,181)  #1F6FB5  srgb(...)" after a header line
    const auto at = txt.find(" #");
    return at == std::string::npos ? "" : txt.substr(at + 1, 7);
}

// Where the real page, in its window of 1440 x 920 at the screen's corner, has the unit
// presets' Recall button (the accent colour, under a question's shade when one is asked)
// and In 1's gain box.
constexpr int RECALL_X = 1376, RECALL_Y = 95, IN1_GAIN_X = 94, IN1_GAIN_Y = 371;
// The question's Send button when it offers one edit.
constexpr int SEND_X = 850, SEND_Y = 509;
constexpr const char* ACCENT = "#1F6FB5";
// The accent under the question's shade (black at 55 %), give or take the rounding.
bool shaded_accent(const std::string& c) {
    if (c.size() != 7) return false;
    const auto near = [&](int at, int want) {
        return std::abs(std::stoi(c.substr(at, 2), nullptr, 16) - want) <= 2;
    };
    return near(1, 14) && near(3, 50) && near(5, 81);
}

// An edit made in the real page while the unit is away outlives the program: the next
// start, on another port (another origin for the window's web view), offers it once the
// unit is back, and it reaches the unit. Closing with it pending asks first.
TEST(ShellDesktopProcess, PendingEditsOutliveARestartOnAnotherPort) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (port_taken(9761)) GTEST_SKIP() << "another program listens on port 9761";
    VirtualScreen x;
    ASSERT_TRUE(x.up());
    Sandbox box("d73-desktop", "127.0.0.1", read_text(BIN / "resources" / "index.html"));
    const std::map<std::string, std::string> env = {
        {"DISPLAY", x.name}, {"WAYLAND_DISPLAY", ""}, {"HOME", (box.root / "home").string()}};
    const fs::path known = box.resources / "known" / "127.0.0.1.json";
    auto sim = std::make_unique<Process>(
        BIN / "d73-sim", std::vector<std::string>{"--port", "9761", "--host", "127.0.0.1"},
        box.root.path());
    ASSERT_TRUE(eventually(
        [&] { return sim->out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20));
    {
        Process desktop(box.bin / "d73-desktop", {}, box.root.path(), env);
        // the page drawn with the unit's values; then the unit goes away
        ASSERT_TRUE(eventually(
            [&] { return colour_at(x, "desktop-kept.png", RECALL_X, RECALL_Y) == ACCENT; }, 90))
            << desktop.err();
        sim.reset();
        ASSERT_TRUE(eventually(
            [&] { return desktop.err().find("Connection failed") != std::string::npos; }, 30))
            << desktop.err();
        // the edit, typed into In 1's gain box, is kept by the program as pending
        const std::string id = x.windows().substr(0, x.windows().find('\n'));
        ASSERT_TRUE(eventually(
            [&] {
                x.run("xdotool mousemove --window " + id + " " + std::to_string(IN1_GAIN_X) + " " +
                      std::to_string(IN1_GAIN_Y) + " click 1 key ctrl+a type -- -15");
                x.run("xdotool key Return");
                return read_text(known).find("\"pending\"") != std::string::npos;
            },
            30))
            << desktop.err();
        EXPECT_NE(read_text(known).find("-15"), std::string::npos) << read_text(known);
        ASSERT_TRUE(ask_to_close(x.name, std::stoul(id)));
        ASSERT_TRUE(eventually([&] { return !x.dialogs().empty(); }, 20)) << "closing asks first";
        x.run("xdotool key --clearmodifiers Escape");
        ASSERT_TRUE(eventually([&] { return x.dialogs().empty(); }, 20));
        ASSERT_TRUE(ask_to_close(x.name, std::stoul(id)));
        ASSERT_TRUE(eventually([&] { return !x.dialogs().empty(); }, 20));
        EXPECT_FALSE(desktop.exited()) << "Escape kept the window";
        x.run("xdotool key --clearmodifiers alt+l");
        int status = -1;
        ASSERT_TRUE(eventually([&] { return desktop.exited(&status); }, 20));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_NE(read_text(known).find("\"pending\""), std::string::npos);

    // the unit back, the second start's page offers the edit (its question shades the page)
    const fs::path again_dir = box.root / "again";
    fs::create_directories(again_dir);
    Process unit(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1", "-v"}, again_dir);
    ASSERT_TRUE(eventually(
        [&] { return unit.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20));
    Process again(box.bin / "d73-desktop", {}, box.root.path(), env);
    ASSERT_TRUE(eventually(
        [&] { return shaded_accent(colour_at(x, "desktop-found.png", RECALL_X, RECALL_Y)); }, 90))
        << "the second start did not offer the edit; see test-artifacts/desktop-found.png";
    const std::string id = x.windows().substr(0, x.windows().find('\n'));
    EXPECT_EQ(colour_at(x, "desktop-found.png", SEND_X, SEND_Y), ACCENT)
        << "Send is not where it was";
    x.run("xdotool mousemove --window " + id + " " + std::to_string(SEND_X) + " " +
          std::to_string(SEND_Y) + " click 1");
    EXPECT_TRUE(eventually(
        [&] {
            return unit.err().find("RX  " + hex(frames::set_gain(0, -15))) != std::string::npos;
        },
        30))
        << "the edit did not reach the unit";
}

// Closing while the generator plays from here asks first: Cancel (focused, the default)
// keeps the window, "Switch it off and close" sends the generator off and keeps that known.
TEST(ShellDesktopProcess, ClosingWithTheGeneratorOnAsksFirst) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (port_taken(9761)) GTEST_SKIP() << "another program listens on port 9761";
    VirtualScreen x;
    ASSERT_TRUE(x.up());
    Sandbox box("d73-desktop", "127.0.0.1", RED_PAGE);
    fs::create_directories(box.resources / "known");
    write_file(box.resources / "known" / "127.0.0.1.json",
               R"({"set-here": {"gen": {"source": 1, "freq_idx": 0}}})");
    Process sim(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1", "-v"}, box.root.path());
    ASSERT_TRUE(eventually(
        [&] { return sim.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20));
    Process desktop(
        box.bin / "d73-desktop", {}, box.root.path(),
        {{"DISPLAY", x.name}, {"WAYLAND_DISPLAY", ""}, {"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(eventually([&] { return x.shows_red_page("desktop-generator.png"); }, 90))
        << desktop.err();
    const std::string id = x.windows().substr(0, x.windows().find('\n'));

    ASSERT_TRUE(ask_to_close(x.name, std::stoul(id)));
    ASSERT_TRUE(eventually([&] { return !x.dialogs().empty(); }, 20));
    // A stray Enter answers Cancel.
    x.run("xdotool key --clearmodifiers Return");
    ASSERT_TRUE(eventually([&] { return x.dialogs().empty(); }, 20));
    EXPECT_FALSE(desktop.exited());
    EXPECT_EQ(sim.err().find("RX  " + generator_off_hex()), std::string::npos) << "nothing sent";

    ASSERT_TRUE(ask_to_close(x.name, std::stoul(id)));
    ASSERT_TRUE(eventually([&] { return !x.dialogs().empty(); }, 20));
    x.run("xdotool key --clearmodifiers alt+s");
    int status = -1;
    ASSERT_TRUE(eventually([&] { return desktop.exited(&status); }, 20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(sim.err().find("RX  " + generator_off_hex()), std::string::npos) << sim.err();
    EXPECT_NE(read_text(box.resources / "known" / "127.0.0.1.json").find(R"("source":0)"),
              std::string::npos);
}

// The window opens before the handshake ends, shows how far it is, then the page.
TEST(ShellDesktopProcess, ConnectingViewBeforeThePage) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (port_taken(9761)) GTEST_SKIP() << "another program listens on port 9761";
    VirtualScreen x;
    ASSERT_TRUE(x.up());
    Sandbox box("d73-desktop", "127.0.0.1", RED_PAGE);
    Process sim(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1", "-v"}, box.root.path());
    ASSERT_TRUE(eventually(
        [&] { return sim.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20));
    Process desktop(
        box.bin / "d73-desktop", {}, box.root.path(),
        {{"DISPLAY", x.name}, {"WAYLAND_DISPLAY", ""}, {"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(eventually([&] { return !x.windows().empty(); }, 30)) << desktop.err();
    // The unit has not yet had the handshake's last request (ready, 0x12).
    EXPECT_EQ(sim.err().find("RX  1002000101121003"), std::string::npos)
        << "the window waited for the handshake";

    EXPECT_FALSE(x.shows_red_page("desktop-connecting.png")) << "the connecting view comes first";
    const bool page = eventually([&] { return x.shows_red_page("desktop-connected.png"); }, 90);
    EXPECT_TRUE(page) << "the page did not follow the handshake";
    EXPECT_NE(sim.err().find("RX  1002000101121003"), std::string::npos);
}

// One program per user session: with a session bus, a second start brings the first
// window to the front and ends.
TEST(ShellDesktopProcess, ASecondStartWithASessionBusLeavesOneWindow) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (run_capture("command -v dbus-run-session").empty())
        GTEST_SKIP() << "dbus-run-session missing";
    VirtualScreen x;
    ASSERT_TRUE(x.up());
    Sandbox box("d73-desktop", "127.0.0.2", "<p>page</p>");
    const std::string program = (box.bin / "d73-desktop").string();
    const std::string script =
        "\"" + program +
        "\" & first=$!; "
        "for i in $(seq 1 150); do xdotool search --name 'Varizi FIR DSP D73' >/dev/null 2>&1 && "
        "break; sleep 0.2; done; "
        "\"" +
        program +
        "\" > second.out 2>&1; echo \"second=$?\"; sleep 1; "
        "echo \"windows=$(xdotool search --name 'Varizi FIR DSP D73' | wc -l)\"; "
        "kill -0 $first && echo first=running; kill $first; cat second.out";
    Process run("/usr/bin/dbus-run-session", {"--", "/bin/sh", "-c", script}, box.root.path(),
                {{"DISPLAY", x.name},
                 {"WAYLAND_DISPLAY", ""},
                 {"HOME", (box.root / "home").string()},
                 {"DBUS_SESSION_BUS_ADDRESS", ""}});
    int status = 0;
    ASSERT_TRUE(eventually([&] { return run.exited(&status); }, 90)) << run.out() << run.err();
    const std::string out = run.out();
    EXPECT_NE(out.find("windows=1"), std::string::npos) << out << run.err();
    EXPECT_NE(out.find("first=running"), std::string::npos) << out;
    EXPECT_NE(out.find("second=0"), std::string::npos) << out;
    EXPECT_NE(out.find("already running; its window was brought to the front"), std::string::npos)
        << out;
}

// One controlling program per data folder: a desktop started while another desktop (with
// no session bus to tell) or a bare server holds the folder refuses, on standard error and
// in a dialog, names the holder and ends with status 1 once the dialog is closed.
TEST(ShellDesktopProcess, AnotherProgramOnTheDataFolderIsNamedInADialog) {
    if (!have_x_tools()) GTEST_SKIP() << "Xvfb or xdotool missing";
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    for (const std::string holder : {"d73-desktop", "d73-server"}) {
        SCOPED_TRACE(holder);
        VirtualScreen x;
        ASSERT_TRUE(x.up());
        Sandbox box("d73-desktop", "127.0.0.2", "<p>page</p>");
        fs::copy_file(BIN / "d73-server", box.bin / "d73-server");
        const std::map<std::string, std::string> env = {
            {"DISPLAY", x.name},
            {"WAYLAND_DISPLAY", ""},
            {"HOME", (box.root / "home").string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
        const fs::path first_out = box.root / "first";
        fs::create_directories(first_out);
        Process first(box.bin / holder, {}, first_out, env);
        if (holder == "d73-desktop") {
            ASSERT_TRUE(eventually([&] { return !x.windows().empty(); }, 60)) << first.err();
        } else {
            ASSERT_TRUE(eventually(
                [&] { return first.out().find("Open your browser") != std::string::npos; }, 30))
                << first.err();
        }
        Process second(box.bin / "d73-desktop", {}, box.root.path(), env);
        std::string dialog;
        ASSERT_TRUE(eventually(
            [&] {
                dialog = x.run("xdotool search --name 'D73 data folder in use' 2>/dev/null");
                return !dialog.empty();
            },
            30))
            << second.err();
        const std::string said = " is in use by " + holder + " (process " +
                                 std::to_string(first.pid()) +
                                 "); one program at a time controls the unit from a data folder\n";
        EXPECT_EQ(second.err().rfind("d73-desktop: the data folder ", 0), 0u) << second.err();
        EXPECT_NE(second.err().find(said), std::string::npos) << second.err();
        EXPECT_FALSE(second.exited()) << "the dialog waits to be read";
        ASSERT_TRUE(ask_to_close(x.name, std::stoul(dialog.substr(0, dialog.find('\n')))));
        int status = -1;
        ASSERT_TRUE(eventually([&] { return second.exited(&status); }, 20));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(x.windows().empty(), holder == "d73-server") << "no second window";
        EXPECT_FALSE(first.exited());
    }
}

// Options come before the window toolkit: without a display, help and version still
// answer, and an unknown option is refused with usage.
TEST(ShellDesktopProcess, OptionsBeforeTheWindow) {
    const struct {
        const char* arg;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"--help", 0, "Usage: d73-desktop [--verbose] [--help | --version]", ""},
        {"--version", 0, "d73-desktop 0.", ""},
        {"--fullscreen", 2, "", "d73-desktop: unknown option '--fullscreen'\nUsage: d73-desktop"},
        {"show.prs", 2, "", "d73-desktop: unexpected argument 'show.prs'\nUsage: d73-desktop"},
    };
    for (const auto& r : rows) {
        Sandbox box("d73-desktop", "127.0.0.2", "<p>page</p>");
        Process p(
            box.bin / "d73-desktop", {r.arg}, box.root.path(),
            {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"HOME", (box.root / "home").string()}});
        int status = 0;
        ASSERT_TRUE(eventually([&] { return p.exited(&status); }, 10)) << r.arg;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == r.status) << r.arg << " " << status;
        EXPECT_NE(p.out().find(r.out), std::string::npos) << r.arg << ": " << p.out();
        EXPECT_NE(p.err().find(r.err), std::string::npos) << r.arg << ": " << p.err();
        if (r.status == 0) {
            EXPECT_EQ(p.err(), "") << r.arg;
        }
    }
}

}  // namespace
}  // namespace d73::test
