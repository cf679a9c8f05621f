// The connection loop of HttpServer drives the HTTP library's one-request step itself.
// These cases pin what the loop takes from the library, so that a library whose step
// behaves otherwise fails here rather than in the field.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "raw_exchange.hpp"
#include "server/http_server.hpp"

namespace d73::test {
namespace {

class HttpServerLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(seen_mutex_);
            seen_local_port_ = req.local_port;
            seen_remote_ = req.remote_addr;
            res.set_content("hi", "text/plain");
        });
        // Answers without reading its body, as the application does with a refused one.
        server_.Post("/refuse", [](const httplib::Request&, httplib::Response& res,
                                   const httplib::ContentReader&) {
            server::close_connection_after_answer();
            res.status = 400;
            res.set_content("refused", "text/plain");
        });
        port_ = server_.bind_loopback(0);
        thread_ = std::thread([this] { server_.serve(); });
    }
    void TearDown() override {
        server_.stop_serving();
        thread_.join();
    }

    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

    server::HttpServer server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex seen_mutex_;
    int seen_local_port_ = 0;  // guarded by seen_mutex_
    std::string seen_remote_;  // guarded by seen_mutex_
};

TEST_F(HttpServerLoop, PipelinedRequestsShareOneConnectionUntilOneAsksToClose) {
    const std::string get = "GET /hello HTTP/1.1\r\n" + host();
    const std::string answer =
        raw_exchange(port_, get + "\r\n" + get + "\r\n" + get + "Connection: close\r\n\r\n");
    EXPECT_EQ(answers_in(answer), 3u) << answer;
    const auto first_end = answer.find("hi");
    ASSERT_NE(first_end, std::string::npos) << answer;
    const std::string first = answer.substr(0, first_end);
    EXPECT_NE(first.find("Keep-Alive: timeout=5, max=100000\r\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("Connection: close"), std::string::npos) << first;
    EXPECT_GT(answer.find("Connection: close\r\n"), answer.rfind("HTTP/1.1 200"))
        << "the last answer closes";
    // The host check reads the local port the loop hands the library.
    std::lock_guard lock(seen_mutex_);
    EXPECT_EQ(seen_local_port_, port_);
    EXPECT_EQ(seen_remote_, "127.0.0.1");
}

TEST_F(HttpServerLoop, AnAnswerThatLeavesTheBodyUnreadEndsTheConnection) {
    const std::string inner = "GET /hello HTTP/1.1\r\n" + host() + "\r\n";
    const std::string request =
        "POST /refuse HTTP/1.1\r\n" + host() + "Content-Type: text/plain\r\n" +
        "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n" + inner;
    const std::string answer = raw_exchange(port_, request);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    EXPECT_EQ(answers_in(answer), 1u) << "the unread body is never served as a request: " << answer;
    std::lock_guard lock(seen_mutex_);
    EXPECT_EQ(seen_local_port_, 0) << "the request in the body never ran";
}

}  // namespace
}  // namespace d73::test
