#include "programs_common.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

namespace d73::test {
namespace {

// The bare server's ports are fixed (5000, and 9761 for the unit), and other programs on a
// shared machine may hold them. Where allowed, these tests get a network of their own:
// a private loopback that the programs they start inherit.
class PrivateLoopback : public ::testing::Environment {
public:
    void SetUp() override {
        if (::unshare(CLONE_NEWNET) != 0) return;
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::snprintf(ifr.ifr_name, IFNAMSIZ, "lo");
        if (::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
            ifr.ifr_flags |= IFF_UP;
            ::ioctl(fd, SIOCSIFFLAGS, &ifr);
        }
        ::close(fd);
    }
};
const auto* const private_loopback = ::testing::AddGlobalTestEnvironment(new PrivateLoopback);

constexpr const char* BANNER =
    "\n  Varizi FIR DSP D73 \xE2\x80\x94 Control App\n"
    "  \xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\n";
constexpr const char* ADDRESS = "\n  Open your browser at:  http://localhost:5000\n\n";

TEST(ShellServerProcess, WithoutUnitPrintsNotFoundAndServes) {
    if (port_taken(5000)) GTEST_SKIP() << "another program listens on port 5000";
    Sandbox box("d73-server", "127.0.0.2", "<p>page</p>");
    Process server(box.bin / "d73-server", {}, box.root.path(), {{"HOME", (box.root / "home").string()}});
    ASSERT_TRUE(eventually([&] { return server.out().find("Open your browser") != std::string::npos; }, 30))
        << server.out() << server.err();
    EXPECT_EQ(server.out(), std::string(BANNER) +
                                "  DSP not found at 127.0.0.2 \xE2\x80\x94 will keep retrying in background\n" + ADDRESS);

    httplib::Client client("127.0.0.1", 5000);
    int status = 0;
    std::string body;
    ASSERT_TRUE(eventually([&] {
        auto res = client.Get("/api/state");
        if (res) status = res->status, body = res->body;
        return bool(res);
    }, 10));
    EXPECT_EQ(status, 200);
    const auto answer = json::parse(body);
    EXPECT_EQ(answer["connected"], false);
    EXPECT_EQ(answer["ip"], "127.0.0.2");
    EXPECT_TRUE(client.Get("/")->body == "<p>page</p>") << "the sandbox's own page";

    // Log lines: local time with milliseconds, two blanks, the level, two blanks, the message.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}  WARNING  Connection failed: .+)");
    const std::string err = server.err();
    EXPECT_TRUE(std::regex_search(err, line)) << err;
    EXPECT_FALSE(server.exited());
}

TEST(ShellServerProcess, WithEmulatorConnectsAndControls) {
    if (port_taken(5000) || port_taken(9761)) GTEST_SKIP() << "another program listens on port 5000 or 9761";
    Sandbox box("d73-server", "127.0.0.1", "<p>page</p>");
    Process sim(BIN / "d73-sim", {"--port", "9761", "--host", "127.0.0.1"}, box.root.path());
    ASSERT_TRUE(eventually([&] { return sim.out().find("listening on 127.0.0.1:9761") != std::string::npos; }, 20))
        << sim.out() << sim.err();

    Process server(box.bin / "d73-server", {}, box.root.path(), {{"HOME", (box.root / "home").string()}});
    // The whole handshake runs before the address lines.
    ASSERT_TRUE(eventually([&] { return server.out().find("Open your browser") != std::string::npos; }, 120))
        << server.out() << server.err();
    EXPECT_EQ(server.out(), std::string(BANNER) + "  DSP connected at 127.0.0.1:9761\n" + ADDRESS);
    EXPECT_NE(server.err().find("INFO  Connected to DSP at 127.0.0.1:9761"), std::string::npos);

    httplib::Client client("127.0.0.1", 5000);
    std::string body;
    ASSERT_TRUE(eventually([&] {
        auto res = client.Post("/api/gain", R"({"channel": 0, "db": -6})", "application/json");
        if (res) body = res->body;
        return bool(res);
    }, 10));
    EXPECT_EQ(json::parse(body), json({{"ok", true}}));
    EXPECT_EQ(json::parse(client.Get("/api/state")->body)["inputs"][0]["gain"], -6.0);
    EXPECT_NE(server.err().find("SENT  1002000104340" "0dc001003ec"), std::string::npos);
}

}  // namespace
}  // namespace d73::test
