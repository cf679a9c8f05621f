#include <gtest/gtest.h>

#include <thread>

#include "fake_unit.hpp"
#include "session/socket.hpp"
#include "session_fixture.hpp"

namespace d73::test {
namespace {

// The session's socket to a scripted unit on loopback.
struct Pair {
    Pair() : sock(Socket::connect_to("127.0.0.1", unit.port(), Seconds(5))) {
        // Once the unit has a frame, it holds the connection.
        sock->send_all(build_packet(0x12));
        EXPECT_TRUE(eventually([&] { return !unit.frames().empty(); }));
    }
    void say(const Bytes& bytes) { unit.write(bytes); }
    FakeUnit unit{[](const Bytes&) { return Bytes{}; }};
    std::shared_ptr<Socket> sock;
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
    ended.unit.close_client();
    EXPECT_EQ(ended.sock->read(512).status, Stream::ReadStatus::closed);
}

}  // namespace
}  // namespace d73::test
