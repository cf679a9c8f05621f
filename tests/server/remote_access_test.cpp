// The remote listener on 127.0.0.2: it counts as remote because requests arrive on it.
// Pairing, tokens, roles, level limits and the show lock, end to end over HTTPS.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "../session/log_capture.hpp"
#include "access/access_state.hpp"
#include "access/certificate.hpp"
#include "access/private_file.hpp"
#include "access/secrets.hpp"
#include "server/remote_listener.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

constexpr const char* REMOTE_HOST = "127.0.0.2";

// Binds to port 0, which the zeroed address leaves in place, so the system picks a free port, and
// getsockname reads it back. The port is not reserved once the socket is closed, so callers put it
// to use right away.
int free_remote_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, REMOTE_HOST, &addr.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A browser on the venue's network: HTTPS to the remote listener, trusting only the
// certificate the program made, with its device cookie once paired.
class Tablet {
  public:
    // Keeps only a reference, so the Stack has to outlive the Tablet.
    Tablet(Stack& stack, int port) : stack_(stack), port_(port) {}

    // Each request makes a new client and so a new TLS connection. Nothing but the token carries
    // over from one request to the next.
    httplib::Result get(const std::string& path, httplib::Headers extra = {}) {
        auto client = _client();
        return client->Get(path.c_str(), _headers(std::move(extra)));
    }
    httplib::Result post(const std::string& path, const json& body, httplib::Headers extra = {}) {
        auto client = _client();
        return client->Post(path.c_str(), _headers(std::move(extra)), body.dump(),
                            "application/json");
    }
    // Pairs with the code; answers the pairing's answer.
    httplib::Result pair(const std::string& code, const std::string& name) {
        auto res = post("/api/access/pair", {{"code", code}, {"name", name}});
        // The token is taken only from a 200 answer whose cookie holds lowercase hex digits up to
        // a semicolon. In other cases it stays as it was, empty for a new Tablet, and later
        // requests go out unpaired.
        if (res && res->status == 200) {
            const std::string set = res->get_header_value("Set-Cookie");
            const std::smatch m = _match(set, std::regex("d73_device=([0-9a-f]+);"));
            if (!m.empty()) token = m[1];
        }
        return res;
    }
    // Empty means not paired, and then no cookie is sent. Tests read it to look for the token in
    // places where it must not turn up.
    std::string token;

  private:
    // A smatch holds iterators into the text it searched, not copies. The text is therefore kept
    // in a variable that outlives the call; the next call on the same thread overwrites it, so use
    // a result before matching again.
    static std::smatch _match(const std::string& text, const std::regex& re) {
        static thread_local std::string kept;
        kept = text;
        std::smatch m;
        std::regex_search(kept, m, re);
        return m;
    }
    std::unique_ptr<httplib::SSLClient> _client() {
        auto client = std::make_unique<httplib::SSLClient>(REMOTE_HOST, port_);
        // The program's own certificate is the only authority given, so a listener that presents
        // another one fails the handshake and the request has no result.
        client->set_ca_cert_path((stack_.dir() / access::CERT_FILE_NAME).c_str());
        client->enable_server_certificate_verification(true);
        client->set_read_timeout(30, 0);
        return client;
    }
    httplib::Headers _headers(httplib::Headers extra) {
        // Headers may hold the same name twice, so this adds to a Cookie given by the caller and
        // does not replace it. The test that passes its own cookie uses an unpaired Tablet for
        // that reason.
        if (!token.empty()) extra.emplace("Cookie", "d73_device=" + token);
        return extra;
    }
    Stack& stack_;
    int port_;
};

// Unlike ServerPresets, each case gets a new Stack: paired devices, wrong-code counts, limits and
// the show lock must not leak into the next case.
class RemoteAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        stack_ = std::make_unique<Stack>(true);
        port_ = free_remote_port();
        // apply answers an empty optional when the listener runs. The assertion ends SetUp early
        // if it does not, since each case here needs the listener.
        ASSERT_EQ(stack_->ctx().remote->apply({true, REMOTE_HOST, port_}), std::nullopt);
        stack_->sim().clear_frames();  // the handshake's
    }
    void TearDown() override { stack_.reset(); }

    Stack& stack() { return *stack_; }
    Tablet tablet() { return Tablet(*stack_, port_); }
    // A code from the page on this computer for a device of `role`.
    std::string code_for(const std::string& role) {
        // Asked through the Stack's own client, that is on the local listener: codes are given out
        // there, and a remote operator asking for one is refused.
        const auto answer = stack_->post_ok("/api/access/code", {{"role", role}});
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
        return answer["code"].value("code", "");
    }
    // Goes the whole way from code to token. It uses EXPECT because the ASSERT macros return
    // without a value and do not compile in a function that returns a Tablet; after a failure,
    // callers go on with an unpaired one.
    Tablet paired(const std::string& role, const std::string& name) {
        Tablet t = tablet();
        auto res = t.pair(code_for(role), name);
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        EXPECT_EQ(t.token.size(), 64u);
        return t;
    }

    std::unique_ptr<Stack> stack_;
    int port_ = 0;
};

// Every route of the table (and a path nobody serves), asked without a token or with a
// made-up one, is 401 and reaches nothing.
TEST_F(RemoteAccess, EveryRouteWithoutAValidTokenIs401) {
    auto routes = server::route_table();
    routes.push_back("GET /api/nothing_here");
    routes.push_back("POST /api/nothing_here");
    // Two rounds: no cookie at all, then a token with the right length and hex digits that belongs
    // to no device, so that its form alone is no ground for refusing it.
    for (const std::string& cookie : {std::string(), "d73_device=" + std::string(64, 'a')}) {
        Tablet t = tablet();
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", cookie);
        for (const auto& route : routes) {
            SCOPED_TRACE(route + " cookie " + cookie);
            // Splits an entry such as "GET /api/state" at the blank into the method and the path.
            const auto blank = route.find(' ');
            const std::string method = route.substr(0, blank);
            const std::string path = route.substr(blank + 1);
            // One body carries fields for several routes at once, so a route that ran by mistake
            // would find values to act on. No code was given out in this case, so "000000" cannot
            // pair anything.
            const json body = {
                {"channel", 0}, {"db", 0}, {"muted", true}, {"preset", 1}, {"code", "000000"}};
            auto res = method == "GET" ? t.get(path, headers) : t.post(path, body, headers);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 401) << res->body;
            EXPECT_TRUE(res->get_header_value("Set-Cookie").empty());
            // Even as a 401, the start page comes as HTML, so that a browser has something to
            // show.
            if (path == "/") {
                EXPECT_NE(res->body.find("<!doctype html"), std::string::npos);
            }
        }
    }
    EXPECT_TRUE(sent_before_marker(stack()).empty());
}

TEST_F(RemoteAccess, PlainHttpOnTheRemoteListenerIsRefused) {
    // A bare socket, since the Tablet's client would start with a TLS handshake and never send
    // plain HTTP.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::inet_pton(AF_INET, REMOTE_HOST, &addr.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request =
        "GET /api/state HTTP/1.1\r\nHost: 127.0.0.2:" + std::to_string(port_) +
        "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // A listener that neither answers nor closes would block recv for good. After 10 seconds it
    // returns -1 and the loop ends.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means that the other side closed, and a negative value a reset or the timeout. Each
        // ends the reading with whatever has arrived.
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The reply does not have to be empty, as a TLS listener may send an alert before it closes.
    // What must not come is an HTTP answer, not even an error.
    EXPECT_EQ(reply.find("HTTP/"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("\"connected\""), std::string::npos);
}

TEST_F(RemoteAccess, HostAndOriginMustNameTheRemoteAddress) {
    // The device is paired, so the token is good and a 403 below can come only from the header.
    Tablet t = paired("viewer", "Tablet");
    const std::string own = std::string(REMOTE_HOST) + ":" + std::to_string(port_);
    // The origin has to match in scheme, host and port: the right address with http is refused,
    // and so is the local page's own origin. For Host, the right port does not help when the
    // address is the local one.
    const struct {
        const char* header;
        std::string value;
        int status;
    } cases[] = {
        {"Origin", "https://" + own, 200},
        {"Origin", "http://" + own, 403},
        {"Origin", "https://evil.example", 403},
        {"Origin", "http://localhost:" + std::to_string(stack().port()), 403},
        {"Host", "evil.example:" + std::to_string(port_), 403},
        {"Host", "127.0.0.1:" + std::to_string(port_), 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + ": " + c.value);
        auto res = t.get("/api/state", {{c.header, c.value}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
}

TEST_F(RemoteAccess, PairingGivesAStrictCookieOnceAndRevocationEndsItAtTheNextRequest) {
    Tablet t = tablet();
    const std::string code = code_for("viewer");
    ASSERT_EQ(code.size(), 6u);
    // The code is good for one pairing. In the name, the outer spaces are trimmed and the tab is
    // removed without a blank in its place, which gives "Stageleft tablet".
    auto res = t.pair(code, " Stage\tleft tablet ");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string cookie = res->get_header_value("Set-Cookie");
    for (const char* attribute : {"HttpOnly", "Secure", "SameSite=Strict", "Path=/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    // The token travels in the cookie alone. As the cookie is HttpOnly, a token in the body would
    // be the one copy that page scripts could read.
    EXPECT_EQ(res->body.find(t.token), std::string::npos);
    ASSERT_EQ(t.token.size(), 64u);

    // The code is used up: a second device cannot pair with it.
    auto again = tablet().pair(code, "Other");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 401);

    auto state = t.get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    const auto me = ojson::parse(t.get("/api/access/me")->body);
    EXPECT_EQ(me["role"], "viewer");
    EXPECT_EQ(me["name"], "Stageleft tablet");
    EXPECT_EQ(me["listener"], "remote");

    // What the local page sees of the device: name, role and time of last use, but not the token.
    // Its id is what a revocation names.
    const auto overview = stack().get_ok("/api/access");
    ASSERT_EQ(overview["devices"].size(), 1u);
    const auto& device = overview["devices"][0];
    EXPECT_EQ(device["name"], "Stageleft tablet");
    EXPECT_EQ(device["role"], "viewer");
    EXPECT_GT(device["last_use"].get<long long>(), 0);
    EXPECT_EQ(overview.dump().find(t.token), std::string::npos);

    EXPECT_TRUE(stack().post_ok("/api/access/revoke", {{"id", device["id"]}}).value("ok", false));
    // The Tablet still sends the same token. The 401 shows that it is looked up again for each
    // request.
    auto after = t.get("/api/state");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 401);
    EXPECT_TRUE(stack().get_ok("/api/access")["devices"].empty());
}

// A revoked device's live feed ends too: it was opened before the revocation.
TEST_F(RemoteAccess, RevokingEndsAFeedThatRuns) {
    Tablet t = paired("viewer", "Tablet");
    // The feed needs a client that stays open for as long as it runs, so it is set up here just as
    // Tablet sets up its own.
    httplib::SSLClient client(REMOTE_HOST, port_);
    client.set_ca_cert_path((stack().dir() / access::CERT_FILE_NAME).c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(30, 0);
    // Set on the reader thread and polled by the test, hence atomic.
    std::atomic<bool> got_state{false};
    std::thread reader([&] {
        client.Get("/api/stream", {{"Cookie", "d73_device=" + t.token}},
                   [&](const char* data, std::size_t size) {
                       if (std::string_view(data, size).find("event: state") != std::string::npos)
                           got_state = true;
                       return true;
                   });
    });
    // Revoking only after a state event has arrived makes sure that a running feed is ended, and
    // not that a new one is refused.
    ASSERT_TRUE(eventually([&] { return got_state.load(); }));
    const auto id = stack().get_ok("/api/access")["devices"][0]["id"];
    stack().post_ok("/api/access/revoke", {{"id", id}});
    // The join is the check itself. The receiver above always returns true and so never ends the
    // read; Get comes back when the stream ends.
    reader.join();  // the feed ended: the read returned
    SUCCEED();
}

TEST_F(RemoteAccess, FiveWrongCodesLockPairingForFiveMinutes) {
    const std::string code = code_for("operator");
    // Picks a code that is sure to differ from the real one, even if that is "000000".
    const std::string wrong = code == "000000" ? "000001" : "000000";
    // Each guess comes from a new Tablet on a new connection, so the count cannot be tied to
    // either of them.
    for (int i = 0; i < access::MAX_WRONG; ++i) {
        auto res = tablet().pair(wrong, "Guess");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
    }
    // The code has not been used, yet it is refused: the lock is checked even for the right code.
    auto res = tablet().pair(code, "Right too late");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_NE(res->body.find("locked for 5 minutes"), std::string::npos);
    // 5 * 60 = 300 seconds, counting down from the last wrong guess. The lower bound leaves a slow
    // run 10 seconds.
    const long retry = std::stol(res->get_header_value("Retry-After"));
    EXPECT_GT(retry, 290);
    EXPECT_LE(retry, 300);
    // No new code either, until the five minutes have passed.
    const auto refused = stack().post_ok("/api/access/code", {{"role", "viewer"}});
    EXPECT_FALSE(refused.value("ok", true));
    EXPECT_GT(stack().get_ok("/api/access")["pairing_blocked_s"].get<long>(), 290);
    EXPECT_TRUE(stack().get_ok("/api/access")["devices"].empty());
}

// Each role's refusals answer 403 with its name and send nothing; what it may do goes out.
TEST_F(RemoteAccess, RolesRefuseWhatTheyMayNotAndSendNothingForIt) {
    Tablet viewer = paired("viewer", "Viewer");
    Tablet op = paired("operator", "Operator");
    // The limits are set from the local page: operators may raise inputs to -3 dB and outputs to 0
    // dB. The last two rows of the table go just above these.
    stack().post_ok("/api/access/limits", {{"input_gain_max_db", -3}, {"output_gain_max_db", 0}});
    // Each row has a device, a request and a piece of the expected message. For the limits,
    // channel 0 is an input, so -2 is above -3; channel 5 lies after the 4 inputs and is an
    // output, so 0.5 is above 0. The rows that give out roles name the control computer instead of
    // the operator role.
    const struct {
        Tablet* who;
        const char* path;
        json body;
        int status;
        const char* error;
    } cases[] = {
        {&viewer, "/api/gain", {{"channel", 0}, {"db", -10}}, 403, "viewer role"},
        {&viewer, "/api/mute", {{"channel", 0}, {"muted", true}}, 403, "viewer role"},
        {&viewer, "/api/preset/recall", {{"preset", 1}}, 403, "viewer role"},
        {&op, "/api/delay", {{"channel", 0}, {"ms", 2}}, 403, "operator role"},
        {&op,
         "/api/limiter",
         {{"channel", 4}, {"threshold", 0}, {"attack", 1}, {"release", 1}},
         403,
         "operator role"},
        {&op, "/api/matrix", {{"output", 0}, {"mask", 1}}, 403, "operator role"},
        {&op, "/api/link", {{"channel", 0}, {"mask", 3}}, 403, "operator role"},
        {&op, "/api/prs/push", {{"file", "00_base.prs"}}, 403, "operator role"},
        {&op, "/api/unit_ip", {{"ip", "127.0.0.9"}}, 403, "operator role"},
        {&op, "/api/access/code", {{"role", "administrator"}}, 403, "control computer"},
        {&op,
         "/api/access/role",
         {{"id", "x"}, {"role", "administrator"}},
         403,
         "control computer"},
        {&op, "/api/gain", {{"channel", 0}, {"db", -2}}, 403, "up to -3 dB"},
        {&op, "/api/gain", {{"channel", 5}, {"db", 0.5}}, 403, "up to 0 dB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body.dump());
        auto res = c.who->post(c.path, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        EXPECT_NE(res->body.find(c.error), std::string::npos) << res->body;
    }
    EXPECT_TRUE(sent_before_marker(stack()).empty());
    // Emptied so that the count of 2 at the end covers the gain and the mute alone.
    stack().sim().clear_frames();

    // Within the limits, an operator's gain and mute go out.
    auto gain = op.post("/api/gain", {{"channel", 0}, {"db", -3}});
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->status, 200) << gain->body;
    auto mute = op.post("/api/mute", {{"channel", 5}, {"muted", true}});
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->status, 200) << mute->body;
    EXPECT_EQ(sent_before_marker(stack()).size(), 2u);
}

// The show lock: every page a viewer's, changes 423, until its PIN is entered again.
TEST_F(RemoteAccess, TheShowLockPutsEveryPageInViewerModeUntilItsPin) {
    Tablet op = paired("operator", "Operator");
    // Without a PIN nobody could end the lock, so locking is refused until one is set.
    auto no_pin = op.post("/api/access/lock", json::object());
    ASSERT_TRUE(no_pin);
    EXPECT_NE(no_pin->body.find("set a PIN"), std::string::npos);
    EXPECT_TRUE(stack().post_ok("/api/access/pin", {{"pin", "4711"}}).value("ok", false));
    // The PIN came from the local page, but an operator on a remote device may switch the lock on.
    auto locked = op.post("/api/access/lock", json::object());
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->status, 200);

    // The same mute is tried from both sides. The local page, an administrator otherwise, is
    // turned away with 423 just like the remote operator.
    for (auto* who : {"local", "remote"}) {
        SCOPED_TRACE(who);
        const json mute = {{"channel", 0}, {"muted", true}};
        auto res = std::string(who) == "local" ? stack().post("/api/mute", mute)
                                               : op.post("/api/mute", mute);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 423) << res->body;
        EXPECT_NE(res->body.find("show lock"), std::string::npos);
    }
    // Reading goes on; the header learns the lock from here.
    EXPECT_EQ(op.get("/api/state")->status, 200);
    const auto me = stack().get_ok("/api/access/me");
    // The lock changes only the role that is acted on. The role itself stays administrator, so
    // there is nothing to restore when the lock ends.
    EXPECT_EQ(me["acting_role"], "viewer");
    EXPECT_EQ(me["role"], "administrator");
    EXPECT_EQ(me["lock"]["locked"], true);
    // Not even the page on this computer changes the PIN while locked.
    EXPECT_EQ(stack().post("/api/access/pin", {{"pin", "1234"}})->status, 423);

    auto wrong = op.post("/api/access/unlock", {{"pin", "4712"}});
    ASSERT_TRUE(wrong);
    EXPECT_NE(wrong->body.find("wrong PIN"), std::string::npos);
    // Asks the access state directly, as the message alone would not prove that the lock held.
    EXPECT_TRUE(stack().ctx().access->locked());

    auto right = op.post("/api/access/unlock", {{"pin", "4711"}});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200) << right->body;
    // Covers the whole case so far: neither the two refused mutes nor locking and unlocking sent
    // anything to the unit.
    EXPECT_TRUE(sent_before_marker(stack()).empty());
    EXPECT_EQ(op.post("/api/mute", {{"channel", 0}, {"muted", true}})->status, 200);
}

TEST_F(RemoteAccess, NoTokenOrPinInAnyLogLineAnswerOrKeptFile) {
    // Created before the pairing, so that the lines logged about it are captured too.
    LogCapture log;
    std::vector<std::string> answers;
    // Collects the body and headers of an answer for the search below. With pairing set,
    // Set-Cookie is left out, since that is the one place where the token has to appear.
    const auto keep = [&](const httplib::Result& res, bool pairing = false) {
        ASSERT_TRUE(res);
        std::string text = res->body;
        for (const auto& [name, value] : res->headers)
            if (!(pairing && name == "Set-Cookie")) text += "\n" + name + ": " + value;
        answers.push_back(text);
    };
    Tablet t = tablet();
    const std::string code = code_for("operator");
    keep(t.pair(code, "Tablet"), true);
    ASSERT_EQ(t.token.size(), 64u);
    // Eight digits, because a short PIN could turn up by chance inside a port, a time or a hash
    // and fail the search for no reason.
    const std::string pin = "90817263";
    keep(stack().post("/api/access/pin", {{"pin", pin}}));
    keep(t.post("/api/access/lock", json::object()));
    // A wrong PIN, a change during the lock and, further down, a gain that is not a number are
    // included because error messages are where input is easily repeated.
    keep(t.post("/api/access/unlock", {{"pin", "11112222"}}));
    keep(t.post("/api/gain", {{"channel", 0}, {"db", -1}}));
    keep(t.post("/api/access/unlock", {{"pin", pin}}));
    keep(t.get("/api/access/me"));
    keep(t.get("/api/state"));
    keep(t.post("/api/gain", {{"channel", 0}, {"db", "x"}}));
    keep(stack().get("/api/access"));
    keep(stack().get("/api/access/me"));

    const auto file = access::read_text_file(stack().dir() / access::ACCESS_FILE_NAME);
    ASSERT_TRUE(file);
    // The file holds the SHA-256 of the token: enough to recognise a device by, but not to act as
    // one. This also shows that the right file is being searched.
    EXPECT_NE(file->find(access::sha256_hex(t.token)), std::string::npos);
    for (const std::string& secret : {t.token, pin}) {
        SCOPED_TRACE(secret);
        for (const auto& line : log.texts())
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        for (const auto& text : answers) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_EQ(file->find(secret), std::string::npos);
    }
    // These two lines have to be in the log. Without them, a capture that recorded nothing would
    // pass the search above.
    EXPECT_GE(log.count_prefix("Remote access: paired device \"Tablet\" as operator"), 1);
    EXPECT_GE(log.count_prefix("Show lock on"), 1);
    // Only the user reads what proves a device or the listener.
    for (const char* name : {access::ACCESS_FILE_NAME, access::KEY_FILE_NAME}) {
        // The mask keeps the bits of group and others, and none of them may be set on the access
        // file or the key file.
        const auto perms = std::filesystem::status(stack().dir() / name).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << name;
    }
}

// On and off from the page on this computer: kept in the settings file, and the
// fingerprint shown is the certificate's that the listener presents.
TEST_F(RemoteAccess, SettingsStartAndStopTheListenerAndAreKept) {
    // The listener from SetUp still holds its port, so the system has to pick a different one
    // here.
    const int port = free_remote_port();
    auto on = stack().post_ok("/api/access/settings",
                              {{"enabled", true}, {"address", REMOTE_HOST}, {"port", port}});
    ASSERT_TRUE(on.value("ok", false)) << on.dump();
    EXPECT_EQ(on["remote"]["listening"], true);
    const auto cert = access::read_text_file(stack().dir() / access::CERT_FILE_NAME);
    ASSERT_TRUE(cert);
    // Worked out again from the certificate file, so the answer is checked against the file and
    // not against itself.
    EXPECT_EQ(on["remote"]["fingerprint"], access::certificate_fingerprint(*cert));
    const auto config = ojson::parse(*access::read_text_file(stack().ctx().config_path()));
    EXPECT_EQ(config["remote_access"],
              ojson({{"enabled", true}, {"address", REMOTE_HOST}, {"port", port}}));
    // Not paired, so 401 is the expected answer. Getting it at all means that the new port listens
    // and that the certificate passed the client's check.
    Tablet moved(stack(), port);
    auto res = moved.get("/api/state");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_FALSE(tablet().get("/api/state"));  // the old port no longer listens

    const struct {
        json body;
        const char* error;
    } refused[] = {
        {{{"address", "0.0.0.0"}}, "address"},
        {{{"address", "not an address"}}, "address"},
        {{{"port", 70000}}, "port"},
        // Not an address of this computer: binding it fails.
        {{{"address", "192.0.2.1"}}, "cannot listen on 192.0.2.1"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body.dump());
        const auto answer = stack().post_ok("/api/access/settings", c.body);
        EXPECT_FALSE(answer.value("ok", true));
        EXPECT_NE(answer.value("error", "").find(c.error), std::string::npos) << answer.dump();
    }
    // A refused change leaves it as it was, running and kept.
    EXPECT_TRUE(moved.get("/api/state"));
    // Reads the file again: the refused addresses must not have reached it, even though the last
    // one passed the check of its form.
    EXPECT_EQ(ojson::parse(
                  *access::read_text_file(stack().ctx().config_path()))["remote_access"]["address"],
              REMOTE_HOST);

    const auto off = stack().post_ok("/api/access/settings", {{"enabled", false}});
    EXPECT_TRUE(off.value("ok", false));
    EXPECT_EQ(off["remote"]["listening"], false);
    // A result is false when there is no answer at all. A 401 would count as true, so this shows
    // that the port is closed and not merely guarded.
    EXPECT_FALSE(moved.get("/api/state"));
    EXPECT_EQ(ojson::parse(
                  *access::read_text_file(stack().ctx().config_path()))["remote_access"]["enabled"],
              false);
}

}  // namespace
}  // namespace d73::test
