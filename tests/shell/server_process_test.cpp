#include "programs_common.hpp"

#include <sstream>

#include "common/hex.hpp"
#include "protocol/frame.hpp"

#include <sys/wait.h>

namespace d73::test {
namespace {

const auto* const private_loopback = ::testing::AddGlobalTestEnvironment(new PrivateLoopback);

constexpr const char* BANNER =
    "\n  Varizi FIR DSP D73 \xE2\x80\x94 Control App\n"
    "  "
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94"
    "\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94"
    "\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94"
    "\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\n";
constexpr const char* ADDRESS = "\n  Open your browser at:  http://localhost:5000\n\n";

TEST(ShellServerProcess, WithoutUnitPrintsNotFoundAndServes) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    Sandbox box("d73-server", "127.0.0.2", "<p>page</p>");
    Process server(box.bin / "d73-server", {}, box.root.path(),
                   {{"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(
        eventually([&] { return server.out().find("Open your browser") != std::string::npos; }, 30))
        << server.out() << server.err();
    EXPECT_EQ(server.out(),
              std::string(BANNER) +
                  "  DSP not found at 127.0.0.2 \xE2\x80\x94 will keep retrying in background\n" +
                  ADDRESS);

    httplib::Client client("127.0.0.1", 5000);
    int status = 0;
    std::string body;
    ASSERT_TRUE(eventually(
        [&] {
            auto res = client.Get("/api/state");
            if (res) status = res->status, body = res->body;
            return bool(res);
        },
        10));
    EXPECT_EQ(status, 200);
    const auto answer = json::parse(body);
    EXPECT_EQ(answer["connected"], false);
    EXPECT_EQ(answer["ip"], "127.0.0.2");
    EXPECT_TRUE(client.Get("/")->body == "<p>page</p>") << "the sandbox's own page";

    // Log lines: local time with milliseconds, two blanks, the level, two blanks, the message.
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}  WARNING  Connection failed: .+)");
    const std::string err = server.err();
    EXPECT_TRUE(std::regex_search(err, line)) << err;
    EXPECT_FALSE(server.exited());
}

TEST(ShellServerProcess, WithEmulatorConnectsAndControls) {
    if (port_taken(5000) || port_taken(9761))
        GTEST_SKIP() << "another program listens on port 5000 or 9761";
    Sandbox box("d73-server", "127.0.0.1", "<p>page</p>");
    Process sim(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1"}, box.root.path());
    ASSERT_TRUE(eventually(
        [&] { return sim.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20))
        << sim.out() << sim.err();

    Process server(box.bin / "d73-server", {}, box.root.path(),
                   {{"HOME", (box.root / "home").string()}});
    // The page and the API answer while the first handshake runs, and say how far it is.
    httplib::Client early("127.0.0.1", 5000);
    json during;
    ASSERT_TRUE(eventually(
        [&] {
            auto res = early.Get("/api/connection");
            if (!res || res->status != 200) return false;
            during = json::parse(res->body);
            return during["state"] == "connecting" && during["done"].get<int>() > 0;
        },
        20))
        << server.err();
    EXPECT_LT(during["done"].get<int>(), 69);
    EXPECT_EQ(during["total"], 69);
    auto page = early.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<p>page</p>");
    auto state = early.Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(json::parse(state->body)["connected"], false);
    EXPECT_EQ(server.out(), BANNER) << "the console waits for the handshake as before";
    // The whole handshake runs before the address lines.
    ASSERT_TRUE(eventually(
        [&] { return server.out().find("Open your browser") != std::string::npos; }, 120))
        << server.out() << server.err();
    ASSERT_EQ(server.out(), std::string(BANNER) + "  DSP connected at 127.0.0.1:9761\n" + ADDRESS)
        << "server:\n"
        << server.err() << "emulator:\n"
        << sim.out() << sim.err();
    const std::string log = server.err();
    const auto connected = log.find("INFO  Connected to DSP at 127.0.0.1:9761");
    EXPECT_NE(connected, std::string::npos);
    // Redirected, every line keeps its form, the frames included; the handshake's own
    // requests and what came back are among them, before the connection is told.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}  (INFO|WARNING)  .*)");
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, line)) << l;
    const auto first_request = log.find("INFO  SENT  " + hex(build_packet(0x10)) + "\n");
    EXPECT_LT(first_request, connected);
    EXPECT_LT(log.find("INFO  SENT  " + hex(build_packet(0x27, {31})) + "\n"), connected);
    EXPECT_LT(log.find("INFO  RECV  ", first_request), connected);

    httplib::Client client("127.0.0.1", 5000);
    std::string body;
    ASSERT_TRUE(eventually(
        [&] {
            auto res = client.Post("/api/gain", R"({"channel": 0, "db": -6})", "application/json");
            if (res) body = res->body;
            return bool(res);
        },
        10));
    EXPECT_EQ(json::parse(body), json({{"ok", true}}));
    EXPECT_EQ(json::parse(client.Get("/api/state")->body)["inputs"][0]["gain"], -6.0);
    EXPECT_NE(server.err().find("SENT  1002000104340"
                                "0dc001003ec"),
              std::string::npos);
}

// On a terminal one line follows the handshake, wiped before the log lines and the
// connection line; piped, the output is the one above.
TEST(ShellServerProcess, TerminalShowsTheHandshakesProgress) {
    if (port_taken(5000) || port_taken(9761))
        GTEST_SKIP() << "another program listens on port 5000 or 9761";
    if (run_capture("command -v script").empty())
        GTEST_SKIP() << "script (a pseudo-terminal) missing";
    Sandbox box("d73-server", "127.0.0.1", "<p>page</p>");
    Process sim(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1", "-v"}, box.root.path());
    ASSERT_TRUE(eventually(
        [&] { return sim.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20));

    Process server("/usr/bin/script", {"-q", "-c", (box.bin / "d73-server").string(), "/dev/null"},
                   box.root.path(), {{"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(eventually(
        [&] { return server.out().find("Open your browser") != std::string::npos; }, 120))
        << server.out() << server.err();
    const std::string tty = server.out();
    const std::string wipe = "\r\033[K";
    for (const char* step : {"0/69", "34/69", "69/69"})
        EXPECT_NE(tty.find(wipe + "Connecting to 127.0.0.1:9761 \xE2\x80\xA6 " + step),
                  std::string::npos)
            << step;
    // Log lines and the connection line start on a wiped line.
    EXPECT_NE(tty.find(wipe + "20"), std::string::npos) << "a log line not preceded by a wipe";
    const auto connected = tty.find("  DSP connected at 127.0.0.1:9761");
    ASSERT_NE(connected, std::string::npos) << tty;
    const bool line_start = tty.compare(connected - 1, 1, "\n") == 0 ||
                            tty.compare(connected - wipe.size(), wipe.size(), wipe) == 0;
    EXPECT_TRUE(line_start) << "the connection line shares a line with the progress";
    EXPECT_EQ(tty.find("Connecting to", connected), std::string::npos);

    // Connected, keep-alives and meter replies go back and forth; a terminal shows no frame
    // unless asked (--verbose).
    const std::string keep_alive = "RX  " + hex(build_packet(0x40));
    ASSERT_TRUE(eventually([&] { return count_of(sim.err(), keep_alive) >= 3; }, 20)) << sim.err();
    EXPECT_EQ(server.out().find("SENT  "), std::string::npos) << server.out();
    EXPECT_EQ(server.out().find("RECV  "), std::string::npos) << server.out();
}

TEST(ShellServerProcess, TerminalShowsFramesWhenVerbose) {
    if (port_taken(5000) || port_taken(9761))
        GTEST_SKIP() << "another program listens on port 5000 or 9761";
    if (run_capture("command -v script").empty())
        GTEST_SKIP() << "script (a pseudo-terminal) missing";
    Sandbox box("d73-server", "127.0.0.1", "<p>page</p>");
    Process sim(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1"}, box.root.path());
    ASSERT_TRUE(eventually(
        [&] { return sim.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20));
    Process server("/usr/bin/script",
                   {"-q", "-c", (box.bin / "d73-server").string() + " --verbose", "/dev/null"},
                   box.root.path(), {{"HOME", (box.root / "home").string()}});
    // The handshake's first request and the unit's first answers, while it runs.
    const std::string request = "INFO  SENT  " + hex(build_packet(0x10)) + "\r\n";
    EXPECT_TRUE(eventually(
        [&] {
            const std::string tty = server.out();
            const auto at = tty.find(request);
            return at != std::string::npos && tty.find("INFO  RECV  ", at) != std::string::npos;
        },
        30))
        << server.out();
}

// No unit answering, a reconnect attempt and its failure come four times a second; a
// terminal shows them once, and their counts when something else comes.
TEST(ShellServerProcess, TerminalCollapsesRepeatedLines) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    if (run_capture("command -v script").empty())
        GTEST_SKIP() << "script (a pseudo-terminal) missing";
    ResettingPort unit("127.0.0.2", 9761);
    if (!unit.listening()) GTEST_SKIP() << "127.0.0.2:9761 is taken";
    Sandbox box("d73-server", "127.0.0.2", "<p>page</p>");
    Process server("/usr/bin/script", {"-q", "-c", (box.bin / "d73-server").string(), "/dev/null"},
                   box.root.path(), {{"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(eventually([&] { return unit.accepted() >= 6; }, 30)) << server.out();
    unit.stop();  // from now on refused: a new line
    const std::string reset = "WARNING  Connection failed: Connection reset by peer";
    const std::string refused = "WARNING  Connection failed: Connection refused\r\n";
    // the held counts are written once the refused line comes, a moment after
    ASSERT_TRUE(eventually(
        [&] {
            const std::string out = server.out();
            return out.find(reset + " (repeated ") != std::string::npos &&
                   out.find("INFO  Attempting reconnect... (repeated ") != std::string::npos &&
                   out.find(refused) != std::string::npos;
        },
        30))
        << server.out();
    const std::string tty = server.out();
    EXPECT_EQ(count_of(tty, reset + "\r\n"), 1u) << tty;
    EXPECT_EQ(count_of(tty, "INFO  Attempting reconnect...\r\n"), 1u) << tty;
    EXPECT_EQ(count_of(tty, "INFO  Attempting reconnect... (repeated "), 1u) << tty;
    EXPECT_LT(tty.find(reset + " (repeated "), tty.find(refused)) << tty;
}

// The further units of the settings file connect at start beside the first, each to its
// own emulator, and a request naming one reaches only that one.
TEST(ShellServerProcess, ServesEveryUnitTheSettingsList) {
    if (port_taken(5000) || port_taken(9761))
        GTEST_SKIP() << "another program listens on port 5000 or 9761";
    Sandbox box("d73-server", "127.0.0.1", "<p>page</p>");
    write_file(box.resources / "config.json",
               R"({"unit_ip": "127.0.0.1", "more_units": ["127.0.0.2"]})");
    Process sim1(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1"}, box.root.path());
    Process sim2(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.2"}, box.root.path());
    for (Process* sim : {&sim1, &sim2})
        ASSERT_TRUE(
            eventually([&] { return sim->out().find("listening on") != std::string::npos; }, 20))
            << sim->out() << sim->err();

    Process server(box.bin / "d73-server", {}, box.root.path(),
                   {{"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(eventually(
        [&] { return server.out().find("Open your browser") != std::string::npos; }, 120))
        << server.out() << server.err();
    httplib::Client client("127.0.0.1", 5000);
    json units;
    ASSERT_TRUE(eventually(
        [&] {
            auto res = client.Get("/api/units");
            if (res) units = json::parse(res->body, nullptr, false);
            return units.is_object() && units["units"].size() == 2 &&
                   units["units"][1]["connected"] == true;
        },
        120))
        << units.dump() << server.err();
    EXPECT_EQ(units["units"][0]["address"], "127.0.0.1");
    EXPECT_EQ(units["units"][1]["address"], "127.0.0.2");

    auto res = client.Post("/api/gain", R"({"channel": 0, "db": -6, "unit": "127.0.0.2"})",
                           "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body), json({{"ok", true}}));
    EXPECT_EQ(json::parse(client.Get("/api/state?unit=127.0.0.2")->body)["inputs"][0]["gain"],
              -6.0);
    EXPECT_EQ(json::parse(client.Get("/api/state")->body)["inputs"][0]["gain"], 0.0);
}

// Remote access stays off unless the settings file turns it on; then one HTTPS listener
// serves its address from the start, with the certificate made in the data folder.
TEST(ShellServerProcess, RemoteAccessListensOnlyWhenTheSettingsSaySo) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        Sandbox box("d73-server", "127.0.0.3", "<p>page</p>");
        write_file(box.resources / "pair.html", "<!doctype html><p>pair</p>");
        write_file(box.resources / "config.json",
                   std::string(R"({"unit_ip": "127.0.0.3", "remote_access": {"enabled": )") +
                       (on ? "true" : "false") + R"(, "address": "127.0.0.2", "port": 8443}})");
        Process server(box.bin / "d73-server", {}, box.root.path(),
                       {{"HOME", (box.root / "home").string()}});
        ASSERT_TRUE(eventually(
            [&] { return server.out().find("Open your browser") != std::string::npos; }, 30))
            << server.out() << server.err();
        httplib::SSLClient remote("127.0.0.2", 8443);
        remote.enable_server_certificate_verification(false);
        if (!on) {
            EXPECT_FALSE(remote.Get("/api/state"));
            EXPECT_FALSE(fs::exists(box.resources / "remote_access.crt"));
            continue;
        }
        int status = 0;
        std::string body;
        ASSERT_TRUE(eventually(
            [&] {
                auto res = remote.Get("/");
                if (res) status = res->status, body = res->body;
                return bool(res);
            },
            10))
            << server.err();
        EXPECT_EQ(status, 401);
        EXPECT_EQ(body, "<!doctype html><p>pair</p>");
        EXPECT_TRUE(fs::exists(box.resources / "remote_access.crt"));
        EXPECT_NE(
            server.err().find("Remote access at https://127.0.0.2:8443, certificate SHA-256 "),
            std::string::npos)
            << server.err();
        // The loopback page is this computer's own, as always.
        httplib::Client local("127.0.0.1", 5000);
        EXPECT_EQ(local.Get("/api/access/me")->status, 200);
    }
}

// A running server for the tests below: no unit at its address, serving once the address
// lines are out.
struct RunningServer {
    Sandbox box{"d73-server", "127.0.0.2", "<p>page</p>"};
    Process server{
        box.bin / "d73-server", {}, box.root.path(), {{"HOME", (box.root / "home").string()}}};
    bool up() {
        return eventually(
            [&] { return server.out().find("Open your browser") != std::string::npos; }, 30);
    }
};

// Whether a process ends within a few seconds, and how.
int exit_status(Process& p) {
    int status = 0;
    if (!eventually([&] { return p.exited(&status); }, 10)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// A burst of new connections must find room in the listen queue: the backlog is the
// system's maximum, as the kernel reports it for the listening socket.
TEST(ShellServerProcess, ListensWithTheSystemsLargestBacklog) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    RunningServer running;
    ASSERT_TRUE(running.up()) << running.server.err();
    const std::string somaxconn = run_capture("cat /proc/sys/net/core/somaxconn");
    const std::string listing = run_capture("ss -Hltn 'sport = :5000'");
    // State, Recv-Q, Send-Q (the backlog of a listening socket), local address, peer.
    std::istringstream fields(listing);
    std::string state, recv_q, send_q, local;
    fields >> state >> recv_q >> send_q >> local;
    EXPECT_EQ(state, "LISTEN") << listing;
    EXPECT_EQ(local, "127.0.0.1:5000") << listing;
    EXPECT_EQ(std::stol(send_q), std::stol(somaxconn)) << listing;
    EXPECT_GE(std::stol(send_q), 128);
}

// A second server must not share the port (requests would be split between two programs
// with two states) nor take the unit's one control connection.
TEST(ShellServerProcess, SecondServerRefusesToStart) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    RunningServer first;
    ASSERT_TRUE(first.up()) << first.server.err();

    Sandbox box("d73-server", "127.0.0.2", "<p>second</p>");
    Process second(box.bin / "d73-server", {}, box.root.path(),
                   {{"HOME", (box.root / "home").string()}});
    EXPECT_EQ(exit_status(second), 1);
    EXPECT_EQ(second.err(),
              "d73-server: port 5000 is already in use (is another d73-server running?)\n");
    EXPECT_EQ(second.out(), "") << "no banner before the port is checked";

    httplib::Client client("127.0.0.1", 5000);
    for (int i = 0; i < 10; ++i) {
        auto res = client.Get("/");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, "<p>page</p>") << "every request reaches the first server";
    }
    EXPECT_FALSE(first.server.exited());
}

// One controlling program per data folder: a second server on the same folder is refused
// before it takes the port, and says which program holds the folder.
TEST(ShellServerProcess, SecondProgramOnTheSameDataFolderRefuses) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    RunningServer first;
    ASSERT_TRUE(first.up()) << first.server.err();
    const fs::path out = first.box.root / "second";
    fs::create_directories(out);
    Process second(first.box.bin / "d73-server", {}, out,
                   {{"HOME", (first.box.root / "home").string()}});
    EXPECT_EQ(exit_status(second), 1);
    const std::string err = second.err();
    EXPECT_EQ(err.rfind("d73-server: the data folder ", 0), 0u) << err;
    EXPECT_NE(err.find(" is in use by d73-server (process " + std::to_string(first.server.pid()) +
                       "); one program at a time controls the unit from a data folder\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(second.out(), "");
    EXPECT_FALSE(first.server.exited());
}

// Options are read before anything starts: help and version bind no port (they answer
// while another server holds it) and contact no unit.
TEST(ShellServerProcess, HelpVersionAndUnknownOptions) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    RunningServer first;
    ASSERT_TRUE(first.up()) << first.server.err();
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;  // text the standard output holds
        const char* err;
    } rows[] = {
        {{"--help"}, 0, "Usage: d73-server [--verbose] [--help | --version]", ""},
        {{"--verbose", "--help"}, 0, "  --verbose  on a terminal", ""},
        {{"--version"}, 0, "d73-server 0.", ""},
        {{"--port"}, 2, "", "d73-server: unknown option '--port'\nUsage: d73-server"},
        {{"extra"}, 2, "", "d73-server: unexpected argument 'extra'\nUsage: d73-server"},
        {{"--verbose", "127.0.0.1"}, 2, "", "d73-server: unexpected argument '127.0.0.1'"},
    };
    for (const auto& r : rows) {
        const std::string what = r.args.front();
        Sandbox box("d73-server", "127.0.0.2", "<p>other</p>");
        Process p(box.bin / "d73-server", r.args, box.root.path(),
                  {{"HOME", (box.root / "home").string()}});
        EXPECT_EQ(exit_status(p), r.status) << what;
        EXPECT_NE(p.out().find(r.out), std::string::npos) << what << ": " << p.out();
        EXPECT_NE(p.err().find(r.err), std::string::npos) << what << ": " << p.err();
        if (r.status == 0) {
            EXPECT_EQ(p.err(), "") << what;
        } else {
            EXPECT_EQ(p.out(), "") << what;
        }
        EXPECT_EQ(p.out().find("Varizi FIR DSP D73 \xE2\x80\x94 Control App"), std::string::npos)
            << what;
    }
    EXPECT_FALSE(first.server.exited());
}

}  // namespace
}  // namespace d73::test
