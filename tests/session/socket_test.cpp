#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "session/socket.hpp"

namespace d73::test {
namespace {

// A connected pair on loopback: the session's socket and the far end as a plain descriptor.
struct Pair {
    Pair() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        ::listen(listener, 1);
        sock = Socket::connect_to("127.0.0.1", ntohs(addr.sin_port), Seconds(5));
        far = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~Pair() { ::close(far); }
    void say(const Bytes& bytes) const {
        ASSERT_EQ(::send(far, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    std::shared_ptr<Socket> sock;
    int far = -1;
};

// The receive loop's read is cut short by a pause; the bytes stay for whoever reads next.
TEST(Socket, AnInterruptedReadEndsAsATimeOutAndLeavesTheBytes) {
    Pair pair;
    pair.sock->set_timeout(Seconds(60));
    Stream::ReadResult waited{Stream::ReadStatus::data, {}};
    std::thread reader([&] { waited = pair.sock->read(512); });
    // Whether the read already waits or is about to start, it ends.
    pair.sock->set_interrupted(true);
    reader.join();
    EXPECT_EQ(waited.status, Stream::ReadStatus::timeout);
    pair.say({1, 2, 3});
    EXPECT_EQ(pair.sock->read(512).status, Stream::ReadStatus::timeout) << "while still set";
    pair.sock->set_interrupted(false);
    pair.sock->set_interrupted(false);  // idempotent
    const auto r = pair.sock->read(512);
    EXPECT_EQ(r.status, Stream::ReadStatus::data);
    EXPECT_EQ(r.bytes, (Bytes{1, 2, 3}));
}

TEST(Socket, ReadsTimeOutSeeTheEndAndWakeOnShutdown) {
    Pair pair;
    pair.sock->set_timeout(Seconds(0.02));
    EXPECT_EQ(pair.sock->timeout(), Seconds(0.02));
    EXPECT_EQ(pair.sock->read(512).status, Stream::ReadStatus::timeout);

    pair.sock->set_timeout(Seconds(60));
    Stream::ReadResult woken{Stream::ReadStatus::data, {}};
    std::thread reader([&] { woken = pair.sock->read(512); });
    pair.sock->shutdown();
    reader.join();
    EXPECT_EQ(woken.status, Stream::ReadStatus::closed);

    Pair ended;
    ended.sock->set_timeout(Seconds(60));
    ::shutdown(ended.far, SHUT_WR);
    EXPECT_EQ(ended.sock->read(512).status, Stream::ReadStatus::closed);
}

}  // namespace
}  // namespace d73::test
