// The server's answer to a request, driven with no HTTP connection: the guard, the route
// table and a route's own checks work on the plain request alone.

#include <gtest/gtest.h>

#include <string>

#include "server/app.hpp"
#include "server/request_guard.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

constexpr int PORT = 8080;

server::Request request(const std::string& method, const std::string& path,
                        server::Headers headers = {}, std::string body = {}) {
    server::Request req;
    req.method = method;
    req.path = path;
    req.headers = std::move(headers);
    if (!req.has_header("host")) req.headers.emplace("Host", "127.0.0.1:" + std::to_string(PORT));
    req.body = std::move(body);
    req.local_port = PORT;
    return req;
}

TEST(ServerAnswer, GuardTableAndBodyChecksWithoutASocket) {
    Stack stack(true);
    const server::Site site = server::loopback_site();
    const std::string gain = R"({"channel": 0, "db": -6})";
    const std::string over(server::MAX_BODY_BYTES + 1, ' ');
    const struct {
        const char* name;
        server::Request req;
        int status;
        const char* body;  // the whole body, or "" for any
        bool close;
    } cases[] = {
        {"a gain", request("POST", "/api/gain", {{"Content-Type", "application/json"}}, gain), 200,
         "", false},
        // Header names come in any case from a client.
        {"header names in lower case",
         request("POST", "/api/gain",
                 {{"content-type", "application/json"}, {"host", "localhost:8080"}}, gain),
         200, "", false},
        {"a body that is not JSON",
         request("POST", "/api/gain", {{"Content-Type", "application/json"}}, "{"), 400,
         "request body is not valid JSON", false},
        {"a body of another type",
         request("POST", "/api/gain", {{"Content-Type", "text/plain"}}, gain), 415,
         "request body must be application/json", false},
        // The control rows answer a field left out as the server tests pin it.
        {"a field left out",
         request("POST", "/api/gain", {{"Content-Type", "application/json"}}, R"({"db": -6})"), 500,
         "api_gain: missing field 'channel'", false},
        {"a path nobody declared", request("GET", "/api/nothing"), 404, "not found", false},
        {"another method on a known path", request("GET", "/api/gain"), 405, "method not allowed",
         false},
        {"another site's page with a body",
         request("POST", "/api/gain",
                 {{"Host", "127.0.0.1:8080"},
                  {"Origin", "http://evil.example"},
                  {"Content-Length", "5"}},
                 gain),
         403, "forbidden: the server answers only pages it serves itself", true},
        {"another host without a body",
         request("GET", "/api/state", {{"Host", "evil.example:8080"}}), 403,
         "forbidden: the server answers only pages it serves itself", false},
        {"a length over the limit",
         request("POST", "/api/gain", {{"Content-Length", std::to_string(over.size())}}), 413,
         "request body over 1 MiB", true},
        // A chunked body announces no length: its size is judged once read.
        {"a chunked body over the limit",
         request("POST", "/api/gain",
                 {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}}, over),
         413, "request body over 1 MiB", true},
    };
    stack.sim().clear_frames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const server::Response res = server::answer(stack.ctx(), site, c.req);
        EXPECT_EQ(res.status, c.status) << res.content();
        if (*c.body) {
            EXPECT_EQ(res.content(), c.body);
        }
        EXPECT_EQ(res.close, c.close);
        EXPECT_FALSE(res.feed);
    }
    // The one gain that passed reached the unit.
    EXPECT_EQ(sent_before_marker(stack).size(), 2U);
    EXPECT_EQ(server::answer(stack.ctx(), site, request("GET", "/api/gain")).header("Allow"),
              "POST");

    // HEAD is served by the path's GET route, the polled answer kept as it is.
    const auto head = server::answer(stack.ctx(), site, request("HEAD", "/api/state"));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.content_type, "application/json");
    EXPECT_TRUE(head.kept);
    EXPECT_FALSE(head.header("X-Live-Version").empty());

    // The feed is left to the transport, which writes its events as they come.
    const auto feed = server::answer(stack.ctx(), site, request("GET", "/api/stream"));
    ASSERT_TRUE(feed.feed);
    EXPECT_EQ(feed.feed->ctx, &stack.ctx());
    EXPECT_TRUE(feed.content().empty());
}

}  // namespace
}  // namespace d73::test
