#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "raw_exchange.hpp"
#include "server/app.hpp"
#include "server_fixture.hpp"
#include "session/unit_address.hpp"

namespace d73::test {
namespace {

// Turns the frame text of the tables into bytes: blanks are skipped and each pair of digits is one
// byte, so 10 02 gives 0x10 and 0x02. The loop needs two characters ahead, so a single digit at
// the end would be left out.
Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Holds the Stack that the tests of this suite share. SetUp clears the recorded frames and nothing
// else, so a test that sets faults or moves a file has to put things back itself, and what was
// sent to the unit stays for the tests after it.
class ServerRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stack_ = new Stack(true); }
    static void TearDownTestSuite() { delete stack_; }
    void SetUp() override { stack_->sim().clear_frames(); }

    // The frames after a request, once `count` of them have come.
    static std::vector<Bytes> frames_after(std::size_t count) {
        // The result of the wait is not looked at: after 5 s the frames that did come are
        // returned, and the caller's check on their number or content reports the failure.
        eventually([&] { return received(stack_->sim()).size() >= count; }, 5);
        return received(stack_->sim());
    }

    static Stack* stack_;
};
Stack* ServerRoutes::stack_ = nullptr;

// Each declared route is served for its method (a bad body is the route's own 400, never a
// 404 or 405), the other method on its path is a 405, and a path nobody declared is a 404.
TEST_F(ServerRoutes, EveryRouteAnswersItsMethodAndUnknownPathsAreNotFound) {
    httplib::Client client("127.0.0.1", stack_->port());
    client.set_read_timeout(std::chrono::seconds(30));
    const auto table = server::route_table();
    ASSERT_FALSE(table.empty());
    for (const auto& route : table) {
        SCOPED_TRACE(route);
        const auto blank = route.find(' ');
        const std::string method = route.substr(0, blank);
        const std::string path = route.substr(blank + 1);
        const bool get = method == "GET";
        // The live feed answers until the page goes: feed_test.cpp reads it.
        if (path != "/api/stream") {
            auto own = get ? client.Get(path) : client.Post(path, "{", "application/json");
            ASSERT_TRUE(own);
            EXPECT_NE(own->status, 404);
            EXPECT_NE(own->status, 405);
            EXPECT_LT(own->status, 500) << own->body;
        }
        if (std::find(table.begin(), table.end(), (get ? "POST " : "GET ") + path) != table.end())
            continue;
        auto other = get ? client.Post(path, "{}", "application/json") : client.Get(path);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 405);
    }
    for (const char* path : {"/api/nothing", "/api", "/api/gain/0", "/index.html.bak"}) {
        SCOPED_TRACE(path);
        auto get = client.Get(path);
        auto post = client.Post(path, "{}", "application/json");
        ASSERT_TRUE(get);
        ASSERT_TRUE(post);
        EXPECT_EQ(get->status, 404);
        EXPECT_EQ(post->status, 404);
    }
    // HEAD is a GET without the body: its routes, not a 405 everywhere.
    auto head = client.Head("/api/state");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    head = client.Head("/api/gain");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 405);
    EXPECT_EQ(head->get_header_value("Allow"), "POST");
}

// Every single-command route once, through HTTP to the emulator.
TEST_F(ServerRoutes, EachControlRouteReachesTheWire) {
    // Each row gives a body and the full frame it must become. Outputs follow the 4 inputs in the
    // channel numbers, so output 0 in the matrix row goes out as 04. The times of the limiter,
    // gate and compressor go out one lower, as release 100 does with 63, which is 99.
    const struct {
        const char* path;
        const char* body;
        const char* frame;
    } rows[] = {
        {"/api/gain", R"({"channel": 0, "db": -6})", "10 02 00 01 04 34 00 DC 00 10 03 EC"},
        {"/api/mute", R"({"channel": 4, "muted": true})", "10 02 00 01 03 35 04 01 10 03 33"},
        {"/api/phase", R"({"channel": 2, "inverted": 1})", "10 02 00 01 03 36 02 01 10 03 36"},
        {"/api/delay", R"({"channel": 6, "ms": 10.5})", "10 02 00 01 04 38 06 F0 03 10 03 C9"},
        {"/api/matrix", R"({"output": 0, "mask": 3})", "10 02 00 01 03 3A 04 03 10 03 3E"},
        {"/api/limiter", R"({"channel": 7, "threshold": 0, "attack": 1, "release": 100})",
         "10 02 00 01 0C 3F 07 0F 00 00 00 63 00 00 00 B4 00 10 03 EC"},
        {"/api/matrix_level", R"({"output": 0, "input": 1, "db": -6})",
         "10 02 00 01 05 41 04 01 DC 00 10 03 9D"},
        {"/api/generator", R"({"source": 3, "freq_idx": 17})", "10 02 00 01 03 39 03 11 10 03 28"},
        {"/api/io_mode", R"({"block": 0, "mode": 1})", "10 02 00 01 03 4D 00 01 10 03 4F"},
        {"/api/link", R"({"channel": 4, "mask": 3})", "10 02 00 01 03 3B 04 03 10 03 3F"},
        {"/api/eq_bypass", R"({"channel": 8, "bypass": true})", "10 02 00 01 03 3C 08 01 10 03 36"},
        {"/api/name", R"({"channel": 0, "name": "Kick"})",
         "10 02 00 01 0A 3D 00 4B 69 63 6B 00 00 00 00 10 03 1D"},
        {"/api/eq",
         R"({"channel": 4, "band": 2, "gain": -3, "freq": 1000, "q": 0.7, "type": 0, "bypass": false})",
         "10 02 00 01 0A 33 04 02 5A 00 AA 00 07 00 00 10 03 C8"},
        {"/api/gate",
         R"({"channel": 0, "attack": 10, "release": 100, "hold": 50, "threshold": -60})",
         "10 02 00 01 0A 3E 00 09 00 63 00 31 00 3C 00 10 03 53"},
        {"/api/comp",
         R"({"channel": 1, "ratio": 9, "attack": 5, "release": 200, "threshold": -20, "knee": 3})",
         "10 02 00 01 10 30 01 09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00 10 03 ED"},
        {"/api/hpf", R"({"on": true, "type": 9, "channel": 4, "freq": 100})",
         "10 02 00 01 06 32 04 46 00 0A 0A 10 03 76"},
        {"/api/lpf", R"({"channel": 4, "freq": 20000})",
         "10 02 00 01 06 31 04 2C 01 00 0A 10 03 14"},
        {"/api/preset/store", R"({"preset": 5})", "10 02 00 01 02 21 05 10 03 26"},
        {"/api/preset/name", R"({"name": "Show A"})",
         "10 02 00 01 0F 26 53 68 6F 77 20 41 20 20 20 20 20 20 20 20 10 03 6B"},
        {"/api/aes", R"({"is_output": true, "use_aes": true})", "10 02 00 01 03 4D 01 01 10 03 4E"},
    };
    for (const auto& r : rows) {
        stack_->sim().clear_frames();
        const auto answer = stack_->post_ok(r.path, json::parse(r.body));
        EXPECT_EQ(answer, ojson({{"ok", true}})) << r.path;
        const auto frames = frames_after(1);
        ASSERT_EQ(frames.size(), 1u) << r.path;
        EXPECT_EQ(frames[0], hex(r.frame)) << r.path;
    }
    // No refresh has run in between: a command that went out is also taken into the session's own
    // state.
    EXPECT_EQ(stack_->dsp().state().inputs[0].name, "Kick");
}

// The field conversions as the unit sees them.
TEST_F(ServerRoutes, ConversionEdgeCases) {
    // The rows name the command and its payload and leave the framing to build_packet. In the hpf
    // rows the type goes out one higher, 9 as 10, because 0 stands for off; that is why an off
    // filter needs no type.
    const struct {
        const char* what;
        const char* path;
        const char* body;
        Bytes frame;
    } rows[] = {
        {"channel 2.9 is 2", "/api/gain", R"({"channel": 2.9, "db": -6})",
         build_packet(0x34, {2, 0xDC, 0x00})},
        {"numeric strings", "/api/gain", R"({"channel": " 3", "db": "-6.0"})",
         build_packet(0x34, {3, 0xDC, 0x00})},
        {"true is channel 1", "/api/mute", R"({"channel": true, "muted": 1})",
         build_packet(0x35, {1, 1})},
        {"any number but 0 is true", "/api/mute", R"({"channel": 0, "muted": -0.5})",
         build_packet(0x35, {0, 1})},
        {"0 is false", "/api/phase", R"({"channel": 0, "inverted": 0})",
         build_packet(0x36, {0, 0})},
        {"empty list is false", "/api/eq_bypass", R"({"channel": 4, "bypass": []})",
         build_packet(0x3C, {4, 0})},
        {"hpf off needs no type", "/api/hpf", R"({"on": false, "channel": 4, "freq": 100})",
         build_packet(0x32, {4, 0x46, 0x00, 0, 0x0A})},
        {"hpf on as a number", "/api/hpf", R"({"on": 2, "type": 9, "channel": 4, "freq": 100})",
         build_packet(0x32, {4, 0x46, 0x00, 10, 0x0A})},
        {"comp knee 3.7 is truncated to 3", "/api/comp",
         R"({"channel": 1, "ratio": 9, "attack": 5, "release": 200, "threshold": -20, "knee": 3.7})",
         hex("10 02 00 01 10 30 01 09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00 10 03 ED")},
        {"limiter knee 3.7 sends 3", "/api/limiter",
         R"({"channel": 7, "threshold": 0, "attack": 1, "release": 100, "knee": 3.7})",
         build_packet(0x3F, {7, 0x0F, 0, 0, 0, 0x63, 0, 3, 0, 0xB4, 0})},
        {"generator index defaults to 0", "/api/generator", R"({"source": 3})",
         build_packet(0x39, {3, 0})},
        {"store with a blank name sends the store alone", "/api/preset/store",
         R"({"preset": 5, "name": "   "})", build_packet(0x21, {5})},
        {"preset name defaults to blanks", "/api/preset/name", "{}",
         build_packet(0x26, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32})},
        {"other members are ignored", "/api/link", R"({"channel": 0, "mask": 1, "extra": [1]})",
         build_packet(0x3B, {0, 1})},
    };
    for (const auto& r : rows) {
        stack_->sim().clear_frames();
        EXPECT_EQ(stack_->post_ok(r.path, json::parse(r.body)), ojson({{"ok", true}})) << r.what;
        const auto frames = frames_after(1);
        ASSERT_FALSE(frames.empty()) << r.what;
        EXPECT_EQ(frames.back(), r.frame) << r.what;
    }
}

// Refused requests: the status, a plain message naming the problem, and nothing sent.
TEST_F(ServerRoutes, RefusedRequestsSendNothing) {
    const struct {
        const char* what;
        const char* path;
        std::string body;
        const char* type;
        int status;
        const char* names;  // a word the plain answer must hold
    } rows[] = {
        {"missing field", "/api/gain", R"({"channel": 0})", "application/json", 500, "db"},
        {"number as nan text", "/api/gain", R"({"channel": 0, "db": "nan"})", "application/json",
         500, "db"},
        {"integer beyond range", "/api/gain", R"({"channel": 1e300, "db": 0})", "application/json",
         500, "channel"},
        {"integer as decimal text", "/api/mute", R"({"channel": "1.5", "muted": 1})",
         "application/json", 500, "channel"},
        {"null channel", "/api/mute", R"({"channel": null, "muted": 1})", "application/json", 500,
         "channel"},
        {"hpf on without type", "/api/hpf", R"({"on": true, "channel": 4, "freq": 100})",
         "application/json", 500, "type"},
        {"name that is not text", "/api/name", R"({"channel": 0, "name": 5})", "application/json",
         500, "name"},
        {"body not an object", "/api/gain", "[0, -6]", "application/json", 500, "object"},
        {"channel without a byte", "/api/mute", R"({"channel": 300, "muted": 1})",
         "application/json", 500, ""},
        {"bad band in eq_all", "/api/eq_all", R"({"channel": 0, "bands": {"band": 0}})",
         "application/json", 500, "bands"},
        {"switch as text", "/api/mute", R"({"channel": 0, "muted": "false"})", "application/json",
         400, "muted"},
        {"band switch as text", "/api/eq_all",
         R"({"channel": 0, "bands": [{"band": 0, "gain": 0, "freq": 1000, "q": 1, "type": 0, "bypass": "no"}]})",
         "application/json", 400, "bypass"},
        {"not JSON", "/api/gain", "{\"channel\": 0,", "application/json", 400, "JSON"},
        {"not declared JSON", "/api/gain", R"({"channel": 0, "db": -6})", "text/plain", 415,
         "application/json"},
        {"form post", "/api/mute", "channel=0&muted=1", "application/x-www-form-urlencoded", 415,
         ""},
        {"unit address as text body", "/api/unit_ip", "10.0.0.1", "text/plain", 415, ""},
        {"unit address body a list", "/api/unit_ip", "[\"10.0.0.1\"]", "application/json", 500, ""},
        {"prs load without file", "/api/prs/load", "{}", "application/json", 500, "file"},
        {"prs push with file not text", "/api/prs/push", R"({"file": 1})", "application/json", 500,
         "file"},
        {"unknown path", "/api/nothing", "{}", "application/json", 404, ""},
        {"GET-only path", "/api/state", "{}", "application/json", 405, ""},
        {"body over 1 MiB", "/api/gain",
         R"({"channel": 0, "db": -6, "pad": ")" + std::string(1 << 20, 'x') + "\"}",
         "application/json", 413, ""},
    };
    for (const auto& r : rows) {
        auto res = stack_->post(r.path, r.body, r.type);
        ASSERT_TRUE(res) << r.what;
        EXPECT_EQ(res->status, r.status) << r.what << ": " << res->body;
        EXPECT_NE(res->body.find(r.names), std::string::npos) << r.what << ": " << res->body;
    }
    auto get_post_route = stack_->get("/api/gain");
    ASSERT_TRUE(get_post_route);
    EXPECT_EQ(get_post_route->status, 405);
    EXPECT_EQ(get_post_route->get_header_value("Allow"), "POST");

    EXPECT_TRUE(sent_before_marker(*stack_).empty());
}

// Integers must lie in the signed 64-bit range: a text past its edge arrives as a double
// equal to the edge and is refused, not taken as the edge. Inside the range a value
// beyond the field's own range is masked or clamped by the command as usual.
TEST_F(ServerRoutes, IntegersAtTheEdgeOfTheRange) {
    const struct {
        const char* path;
        const char* body;
        int status;
    } rows[] = {
        {"/api/gain", R"({"channel": -9223372036854775810, "db": 0})", 500},
        {"/api/mute", R"({"channel": -9223372036854775809, "muted": 1})", 500},
        {"/api/link", R"({"channel": 0, "mask": 9223372036854775808})", 500},
        {"/api/matrix", R"({"output": 0, "mask": -9.3e18})", 500},
        {"/api/io_mode", R"({"block": 0, "mode": 9223372036854775807.0})", 500},
        {"/api/generator", R"({"source": 0, "freq_idx": -9223372036854775808.0})", 500},
        {"/api/link", R"({"channel": 0, "mask": "-9223372036854775809"})", 500},
        {"/api/link", R"({"channel": 0, "mask": -9223372036854775808})", 200},
        {"/api/link", R"({"channel": 0, "mask": 9223372036854775807})", 200},
        {"/api/link", R"({"channel": 0, "mask": 9.2233720368547748e18})", 200},
    };
    for (const auto& r : rows) {
        stack_->sim().clear_frames();
        auto res = stack_->post(r.path, std::string(r.body));
        ASSERT_TRUE(res) << r.body;
        EXPECT_EQ(res->status, r.status) << r.path << " " << r.body << ": " << res->body;
        if (r.status == 200) {
            EXPECT_FALSE(frames_after(1).empty()) << r.body;
        } else {
            EXPECT_TRUE(sent_before_marker(*stack_).empty()) << r.body;
        }
    }
}

// Writes body in HTTP's chunked coding: the size of each piece in hex, the piece, and a chunk of
// size 0 at the end. The 24 characters of the gain body below in pieces of 5 make chunks of 5, 5,
// 5, 5 and 4. The piece size must be above 0, or the loop would not advance.
std::string chunked(const std::string& body, std::size_t piece) {
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Bodies over 1 MiB are refused whatever their encoding, before the unit hears anything,
// and what is left of a refused or unread body is never served as a request of its own.
TEST_F(ServerRoutes, BodyLimitHoldsWhateverTheEncoding) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(stack_->port()) + "\r\n";
    const std::string gain = R"({"channel": 0, "db": -7})";
    const std::string inner = "POST /api/gain HTTP/1.1\r\n" + host +
                              "Content-Type: application/json\r\n"
                              "Content-Length: " +
                              std::to_string(gain.size()) + "\r\n\r\n" + gain;
    const std::string big =
        R"({"channel": 0, "db": -6, "pad": ")" + std::string(2 << 20, 'x') + "\"}";
    const std::string chunked_head =
        "POST /api/gain HTTP/1.1\r\n" + host +
        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
        const char* status_line;
    } rows[] = {
        {"chunked 2 MiB body", chunked_head + chunked(big, 65536), "HTTP/1.1 413"},
        {"chunked 2 MiB body whose tail holds a request",
         chunked_head + chunked(big + inner, 65536) + inner, "HTTP/1.1 413"},
        {"announced 2 MiB body",
         "POST /api/gain HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\n"
             "Content-Length: " +
             std::to_string(big.size()) + "\r\n\r\n" + big,
         "HTTP/1.1 413"},
        {"foreign origin whose body is a request",
         "POST /api/mute HTTP/1.1\r\n" + host +
             "Origin: http://evil.example\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(inner.size()) + "\r\n\r\n" + inner,
         "HTTP/1.1 403"},
        {"body sent with a GET",
         "GET /api/state HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(inner.size()) +
             "\r\n\r\n" + inner,
         "HTTP/1.1 200"},
    };
    for (const auto& r : rows) {
        stack_->sim().clear_frames();
        const std::string answer = raw_exchange(stack_->port(), r.request);
        EXPECT_EQ(answer.rfind(r.status_line, 0), 0u) << r.what << ": " << answer.substr(0, 200);
        EXPECT_EQ(answers_in(answer), 1u) << r.what << ": " << answer.substr(0, 400);
        EXPECT_TRUE(sent_before_marker(*stack_).empty()) << r.what;
    }

    // Within the limit a chunked body is read like any other.
    const std::string ok = raw_exchange(stack_->port(), chunked_head + chunked(gain, 5) +
                                                            "GET /api/meters HTTP/1.1\r\n" + host +
                                                            "Connection: close\r\n\r\n");
    EXPECT_EQ(ok.rfind("HTTP/1.1 200", 0), 0u) << ok;
    EXPECT_NE(ok.find(R"({"ok":true})"), std::string::npos) << ok;
    EXPECT_EQ(answers_in(ok), 2u) << "the connection serves the next request";
    const auto frames = frames_after(1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), build_packet(0x34, {0, 0xD2, 0x00}));
}

// Pollers keep their connection: reconnecting under load is what made answers wait.
TEST_F(ServerRoutes, KeepAliveConnectionServesManyRequests) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(stack_->port()) + "\r\n";
    std::string requests;
    for (int i = 0; i < 1000; ++i) requests += "GET /api/meters HTTP/1.1\r\n" + host + "\r\n";
    requests += "GET /api/state HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    // All 1001 requests are written without waiting for answers, which works because raw_exchange
    // reads while it writes.
    const std::string answer = raw_exchange(stack_->port(), requests);
    EXPECT_EQ(answers_in(answer), 1001u);
    const auto close = answer.find("Connection: close");
    ASSERT_NE(close, std::string::npos) << "the last answer closes";
    // The first close in the text must stand after the last status line. An earlier answer that
    // closed would put it before.
    EXPECT_GT(close, answer.rfind("HTTP/1.1 200")) << "only the last answer closes";
}

// A page of another site must not reach the unit, whatever name it resolves to.
TEST_F(ServerRoutes, ForeignHostOrOriginIsForbidden) {
    httplib::Client client("127.0.0.1", stack_->port());
    const std::string own = "127.0.0.1:" + std::to_string(stack_->port());
    const struct {
        httplib::Headers headers;
        int status;
    } rows[] = {
        {{{"Host", "evil.example:" + std::to_string(stack_->port())}}, 403},
        {{{"Host", own}, {"Origin", "http://evil.example"}}, 403},
        {{{"Host", own}, {"Origin", "null"}}, 403},
        {{{"Host", own}, {"Origin", "http://" + own}}, 200},
        {{{"Host", "localhost:" + std::to_string(stack_->port())}}, 200},
    };
    for (const auto& r : rows) {
        auto res = client.Post("/api/mute", r.headers, R"({"channel": 0, "muted": 0})",
                               "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, r.status) << r.headers.begin()->second;
    }
    EXPECT_EQ(sent_before_marker(*stack_).size(), 2u) << "only the two allowed requests were sent";
}

TEST_F(ServerRoutes, PageIsReadAtEveryRequest) {
    auto first = stack_->get("/");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(first->body, "<!doctype html><title>D73</title>");
    // The two bytes after the word are one character in UTF-8; they must come back as they are,
    // without a conversion.
    write_file(stack_->dir() / "index.html", "<p>changed \xC3\xA9</p>");
    EXPECT_EQ(stack_->get("/")->body, "<p>changed \xC3\xA9</p>");
    std::filesystem::rename(stack_->dir() / "index.html", stack_->dir() / "index.bak");
    EXPECT_EQ(stack_->get("/")->status, 500);
    // Put back because the folder belongs to the shared Stack.
    std::filesystem::rename(stack_->dir() / "index.bak", stack_->dir() / "index.html");
}

TEST_F(ServerRoutes, StateMetersAndLivePreset) {
    const auto state = stack_->get_ok("/api/state");
    EXPECT_EQ(state["connected"], true);
    EXPECT_EQ(state["ip"], "127.0.0.1");
    EXPECT_EQ(state["inputs"].size(), 4u);
    const auto meters = stack_->get_ok("/api/meters");
    EXPECT_EQ(meters["inputs"].size(), 4u);
    EXPECT_EQ(meters["outputs"].size(), 8u);
    EXPECT_EQ(meters["limactive"].size(), 8u);
    const auto live = stack_->get_ok("/api/livestate");
    ASSERT_TRUE(live.is_object());
    // In a full run this Stack has been sent the name Show A and later one of 14 blanks, in the
    // two tables above; the blank one must read as no name.
    EXPECT_EQ(live["preset_name"], "");
    EXPECT_EQ(live["inputs"].size(), 4u);
    EXPECT_EQ(live["outputs"].size(), 8u);
}

// EQ-all keeps its pace: 0.05 s before the first band and after each.
TEST_F(ServerRoutes, EqAllPacesItsBands) {
    const json body = {
        {"channel", 4},
        {"bands",
         {{{"band", 0}, {"gain", 1}, {"freq", 100}, {"q", 1}, {"type", 0}, {"bypass", false}},
          {{"band", 1}, {"gain", -1}, {"freq", 1000}, {"q", 2}, {"type", 1}, {"bypass", true}},
          {{"band", 2}, {"gain", "0"}, {"freq", "5000"}, {"q", 0.7}, {"type", 0}, {"bypass", 0}}}}};
    // Three bands mean one pause before the first and one after each, 1 + 3 = 4. The length comes
    // from the session's own pacing, so the check holds for whatever pause is set there.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stack_->post_ok("/api/eq_all", body), ojson({{"ok", true}, {"sent", 3}}));
    const double pause = stack_->ctx().pacing.eq_all_pause.count();
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              4 * pause);
    const auto frames = frames_after(3);
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(frames[b][5], 0x33);
        EXPECT_EQ(frames[b][7], b) << "bands in list order";
    }
    // The series pauses reception while it runs and must leave it on again.
    EXPECT_FALSE(stack_->dsp().rx_paused());

    // No list of bands is an empty series and a success, not a missing field.
    EXPECT_EQ(stack_->post_ok("/api/eq_all", {{"channel", 4}}), ojson({{"ok", true}, {"sent", 0}}));
}

TEST_F(ServerRoutes, BadBandEndsEqAllAfterTheBandsBefore) {
    // The bands are converted one at a time as they are sent, so band 0 is already out when band 1
    // turns out to have no q. The answer is an error, yet the unit has changed.
    const json body = {
        {"channel", 0},
        {"bands",
         {{{"band", 0}, {"gain", 1}, {"freq", 100}, {"q", 1}, {"type", 0}, {"bypass", false}},
          {{"band", 1}, {"gain", 1}, {"freq", 100}}}}};
    auto res = stack_->post("/api/eq_all", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_NE(res->body.find("q"), std::string::npos);
    EXPECT_EQ(frames_after(1).size(), 1u);
    // The pause must be lifted on the way out through an error too, or the session would stay
    // paused.
    EXPECT_FALSE(stack_->dsp().rx_paused());
}

TEST_F(ServerRoutes, ConnectRunsANewHandshakeAndRefreshReads) {
    const int before = stack_->sim().connections_accepted();
    EXPECT_EQ(stack_->post_ok("/api/connect", json()), ojson({{"ok", true}, {"connected", true}}));
    // The unit is connected already, so the count shows that connect opens a new connection
    // instead of keeping the old one.
    EXPECT_EQ(stack_->sim().connections_accepted(), before + 1);

    // Connect and refresh read no body: anything goes.
    auto res = stack_->post("/api/refresh", "not json", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const auto answer = ojson::parse(res->body);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["state"]["connected"], true);
}

// The unit leaves block 0 out after a recall; the route rereads until it comes.
TEST_F(ServerRoutes, RecallRereadsWhileBlockZeroIsMissing) {
    // Set for both recalls of the loop: block 0 is held back for three polls each time, which is
    // fewer than the five passes the route makes, so it must come in the end.
    sim::Faults faults;
    faults.withhold_block0_recalls = 2;
    faults.withhold_block0_polls = 3;
    stack_->sim().set_faults(faults);
    for (int recall : {3, 4}) {
        const auto answer = stack_->post_ok("/api/preset/recall", {{"preset", recall}});
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["state"]["preset"], recall);
        EXPECT_EQ(answer["state"]["connected"], true);
        const auto missed = stack_->dsp().last_missed();
        // last_missed lists the blocks the latest read did not get; block 0 may be missing at
        // first but not in the end.
        EXPECT_EQ(std::count(missed.begin(), missed.end(), 0), 0) << "block 0 came on a later pass";
    }
    // The recall command goes out before the rereading starts, and 3 was the first of the two.
    EXPECT_EQ(received(stack_->sim()).front(), build_packet(0x20, {3}));

    // Never answered: five passes, then the answer all the same.
    faults.withhold_block0_recalls = 1;
    // A count of -1 holds block 0 back for good, so the route has to give up after its last pass.
    faults.withhold_block0_polls = -1;
    stack_->sim().set_faults(faults);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stack_->post_ok("/api/preset/recall", {{"preset", 2}})["ok"], true);
    const auto& t = stack_->ctx().pacing;
    // The least time is the settling once, then one wait for each of the five passes.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              t.recall_settle.count() + 5 * t.recall_retry_wait.count());
    const auto missed = stack_->dsp().last_missed();
    EXPECT_EQ(std::count(missed.begin(), missed.end(), 0), 1);
    // SetUp of this suite does not clear faults, so they end here.
    stack_->sim().set_faults({});
}

// A session that never connected: commands answer false, the long routes at once, and
// every refusal says which unit and why.
TEST(ServerRoutesDisconnected, AnswersWithoutAUnit) {
    Stack stack(false, unused_port());
    const std::string why = stack.ctx().address->label() + " is not connected (";
    EXPECT_EQ(stack.get_ok("/api/livestate"), ojson::object()) << "nothing decoded yet";
    const struct {
        const char* path;
        json body;
    } refused[] = {
        {"/api/gain", {{"channel", 0}, {"db", -6}}},
        {"/api/mute", {{"channel", 4}, {"muted", true}}},
        {"/api/generator", {{"source", 0}}},
        {"/api/name", {{"channel", 0}, {"name", "KICK"}}},
        {"/api/link", {{"channel", 0}, {"mask", 3}}},
        {"/api/preset/store", {{"preset", 2}}},
        {"/api/preset/recall", {{"preset", 3}}},
        {"/api/refresh", json::object()},
        {"/api/channel_apply",
         {{"channel", 0}, {"groups", {"gain_delay"}}, {"settings", {{"gain", -3}, {"delay", 0}}}}},
    };
    for (const auto& row : refused) {
        const auto answer = stack.post_ok(row.path, row.body);
        EXPECT_EQ(answer["ok"], false) << row.path;
        EXPECT_EQ(answer.value("error", "").rfind(why, 0), 0u) << row.path << " " << answer.dump();
    }
    EXPECT_EQ(stack.get_ok("/api/state")["inputs"][0]["gain"], 0.0);
    EXPECT_EQ(stack.post_ok("/api/preset/recall", {{"preset", 3}})["state"]["preset"], 1);

    // EQ-all is a success only when every band went out.
    const json band = {{"band", 0}, {"gain", 0}, {"freq", 100},
                       {"q", 1},    {"type", 0}, {"bypass", false}};
    const auto start = std::chrono::steady_clock::now();
    const auto eq_all = stack.post_ok("/api/eq_all", {{"channel", 0}, {"bands", {band, band}}});
    EXPECT_EQ(eq_all["ok"], false);
    EXPECT_EQ(eq_all["sent"], 0);
    EXPECT_EQ(eq_all["error"].get<std::string>().rfind(why, 0), 0u);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              3 * stack.ctx().pacing.eq_all_pause.count());
    EXPECT_EQ(stack.post_ok("/api/eq_all", {{"channel", 0}}), ojson({{"ok", true}, {"sent", 0}}));

    const auto connect = stack.post_ok("/api/connect", json());
    EXPECT_EQ(connect["ok"], false);
    EXPECT_EQ(connect["connected"], false);
    EXPECT_EQ(connect["error"].get<std::string>().rfind(why, 0), 0u) << connect.dump();
    EXPECT_TRUE(stack.sim().frames().empty());
}

}  // namespace
}  // namespace d73::test

namespace d73::test {
namespace {

// Threads of this process.
int threads_now() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// More long requests than a fixed pool of workers would hold, and a short one meanwhile.
TEST(ServerRoutesDisconnected, LongRoutesDoNotHoldUpOthers) {
    Stack stack(false, unused_port());
    const json band = {{"band", 0}, {"gain", 0}, {"freq", 100},
                       {"q", 1},    {"type", 0}, {"bypass", false}};
    const json slow = {{"channel", 0},
                       {"bands", json(std::vector<json>(1000, band))}};  // about 5 s each
    const int threads_before = threads_now();
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i)
        clients.emplace_back([&] {
            stack.post("/api/eq_all", slow);
            ++finished;
        });
    // All sixteen are being served at once: each client thread has a server thread of its
    // own (32 more; a fixed pool made before could add only the 16 clients, and the margin
    // leaves room for threads of earlier tests still ending), and a paced series holds the
    // rx pause.
    ASSERT_TRUE(eventually(
        [&] { return stack.dsp().rx_paused() && threads_now() >= threads_before + 24; }));
    // This request has to be answered while the sixteen are busy; finished is read after it, so a
    // state that had waited for one of them would find it above 0.
    EXPECT_EQ(stack.get_ok("/api/state")["connected"], false);
    EXPECT_EQ(finished.load(), 0) << "the state was answered while every long request still ran";
    // The client threads use stack and finished by reference, so they must end before either goes
    // out of scope.
    for (auto& c : clients) c.join();
    EXPECT_EQ(finished.load(), 16);
}

}  // namespace
}  // namespace d73::test
