/*
 * Runs a SimServer inside the test process, talks to it over a real loopback socket and checks
 * both the bytes it sends and the state it holds. Client collects the raw stream, unit_frames cuts
 * valid frames out of it, and has_frames and block_indices turn those into a stop condition and a
 * list of block numbers. Received bytes pile up until clear is called, so a test clears them
 * before it counts the replies to its next step. Where no reply marks the end of a step, the test
 * polls the server's state with eventually.
 */
#include "sim/sim_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "../common/eventually.hpp"
#include "test_frames.hpp"

namespace d73::sim {
namespace {

using test::eventually;

using testing::hex;
using testing::request;
using Clock = std::chrono::steady_clock;

// Layout: 10 02, two direction bytes, LEN, LEN bytes of command and data, 10 03, then the XOR of
// all bytes before it, here 0x13.
const Bytes READY = hex("10 02 00 01 01 12 10 03 13");
const Bytes KEEPALIVE = hex("10 02 00 01 01 40 10 03 41");
// The value is sent low byte first: DC 00 is 220. 280 stands for 0 dB in steps of 0.1 dB, so (220
// - 280) / 10 = -6 dB.
const Bytes GAIN_IN1_MINUS6 = hex("10 02 00 01 04 34 00 DC 00 10 03 EC");

// A bare client on loopback, the way the program's session sees the unit.
class Client {
  public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed peer into a failed assertion instead of a SIGPIPE
    // that ends the test process. The method returns void because ASSERT needs that.
    void send(const Bytes& b) {
        ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size()));
    }

    // Reads until `done` says so, the peer closes, or `max_s` passes.
    Bytes read(double max_s, const std::function<bool(const Bytes&)>& done = {}) {
        const auto end = Clock::now() + std::chrono::duration<double>(max_s);
        // `done` sees everything since the last clear and is asked before the first poll, so bytes
        // already held can end the read at once.
        while (Clock::now() < end && !eof_ && !(done && done(got_))) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            std::uint8_t buf[2048];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // A reset counts as closing too, and eof_ stays set for later reads.
            if (n <= 0)
                eof_ = true;
            else
                got_.insert(got_.end(), buf, buf + n);
        }
        return got_;
    }
    // Takes in replies while it waits, and lasts the full `max_s` if the peer stays connected.
    bool closed_by_peer(double max_s) {
        read(max_s);
        return eof_;
    }
    // Drops only what was already read; bytes still in the socket turn up in the next read.
    void clear() { got_.clear(); }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    Bytes got_;
};

// Frames from the unit in a stream, cut by LEN and checked; junk between them skipped.
std::vector<Bytes> unit_frames(const Bytes& s) {
    std::vector<Bytes> out;
    for (std::size_t j = 0; j + 9 <= s.size();) {
        // 5 bytes before the counted part and 3 after it: LEN 0x2B gives 43 + 8 = 51.
        const std::size_t total = s[j + 4] + 8u;
        if (s[j] == 0x10 && s[j + 1] == 0x02 && s[j + 2] == 0x01 && s[j + 3] == 0x00 &&
            j + total <= s.size()) {
            std::uint8_t x = 0;
            for (std::size_t k = 0; k + 1 < total; ++k) x ^= s[j + k];
            if (s[j + total - 3] == 0x10 && s[j + total - 2] == 0x03 && s[j + total - 1] == x) {
                out.emplace_back(s.begin() + j, s.begin() + j + total);
                j += total;
                continue;
            }
        }
        // Moves on by one byte only, so a real frame that starts inside a false match is still
        // found. A frame cut off at the end is left out until a later call sees the rest.
        ++j;
    }
    return out;
}

// The captures are copies, since the returned function outlives this call. It counts over the
// whole buffer, so older frames of the same command count as well.
std::function<bool(const Bytes&)> has_frames(std::uint8_t cmd, std::size_t count) {
    return [=](const Bytes& s) {
        std::size_t n = 0;
        for (const auto& f : unit_frames(s)) n += f[5] == cmd;
        return n >= count;
    };
}

// Block numbers in order of arrival, repeats included.
std::vector<int> block_indices(const Bytes& stream) {
    std::vector<int> idx;
    for (const auto& f : unit_frames(stream))
        if (f[5] == 0x24) idx.push_back(f[6]);
    return idx;
}

TEST(SimServer, GreetsAnswersAndAppliesControlOverTcp) {
    SimServer sim;
    Client c(sim.port());
    ASSERT_TRUE(c.connected());
    ASSERT_FALSE(
        unit_frames(c.read(2.0, [](const Bytes& s) { return !unit_frames(s).empty(); })).empty());
    ASSERT_TRUE(eventually([&] { return sim.client_connected(); }));

    EXPECT_FALSE(sim.client_ready());
    c.send(READY);
    c.send(GAIN_IN1_MINUS6);
    c.send(KEEPALIVE);
    // Input is handled in order, so once the keep-alive is answered the gain before it is already
    // in memory.
    const auto frames = unit_frames(c.read(3.0, has_frames(0x40, 1)));
    ASSERT_FALSE(frames.empty());
    // The greeting is still in the buffer, so the meter reply is the last frame, not the first.
    const Bytes& meter = frames.back();
    EXPECT_EQ(Bytes(meter.begin(), meter.begin() + 6), hex("10 02 01 00 2B 40"));
    EXPECT_EQ(meter.size(), 51u);
    EXPECT_EQ(testing::u16(sim.memory(), 146), 220);
    EXPECT_TRUE(sim.client_ready());

    const auto log = sim.frames();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].bytes, READY);
    EXPECT_EQ(log[1].bytes, GAIN_IN1_MINUS6);
    EXPECT_EQ(sim.connections_accepted(), 1);
    sim.clear_frames();
    EXPECT_TRUE(sim.frames().empty());
}

TEST(SimServer, InputSplitAnywhereOrGluedIsTakenWhole) {
    SimServer sim;
    Client c(sim.port());
    c.send(READY);
    // Channel 5 is output 2: its gain lies 108 bytes after that of output 1, 668 + 108 = 776.
    for (auto b : request(0x34, {0x05, 0xDC, 0x00})) {  // one byte per write
        c.send(Bytes{b});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The end must be found by LEN: a search for 10 03, or reading 10 10 as one escaped byte,
    // would cut this frame wrongly.
    Bytes glued = hex("10 02 00 01 02 27 10 10 03 35");  // 0x10 as the last data byte
    const Bytes mute = hex("10 02 00 01 03 35 04 01 10 03 33");
    glued.insert(glued.end(), mute.begin(), mute.end());
    c.send(glued);
    const auto got = c.read(3.0, has_frames(0x24, 1));
    EXPECT_EQ(block_indices(got), std::vector<int>{16});
    // The poll is answered before the mute behind it need have been applied, so this waits.
    ASSERT_TRUE(eventually([&] { return sim.memory()[1434] == 0x01; }));
    EXPECT_EQ(testing::u16(sim.memory(), 776), 220);
    // Ready, the gain sent byte by byte, and the two glued frames.
    EXPECT_EQ(sim.frames().size(), 4u);
}

TEST(SimServer, RecallBroadcastsEveryBlockOfThePresetAfterADelay) {
    // Real timing: a reader that waits 0.7 s, pauses its receive loop (whose last read may
    // run 0.3 s more) and harvests after another 0.25 s must find every block still to come.
    SimServer sim;
    Client c(sim.port());
    c.send(READY);
    // Whatever the ready request brings has come once the next keep-alive's answer has.
    c.send(KEEPALIVE);
    c.read(3.0, has_frames(0x40, 1));
    c.clear();
    const auto sent = Clock::now();
    c.send(hex("10 02 00 01 02 20 02 10 03 20"));  // recall slot 2
    c.read(5.0, has_frames(0x24, 1));
    // 0.7 s of waiting plus 0.3 s of a last read: no block may arrive within that first second.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1000))
        << "the unit takes its time to load";
    // The buffer was not cleared, so the first block counts among the 32.
    const Bytes got = c.read(5.0, has_frames(0x24, 32));

    std::vector<int> expected(32);
    for (int i = 0; i < 32; ++i) expected[i] = i;
    // Comparing the whole list catches a missing, repeated or misplaced block.
    EXPECT_EQ(block_indices(got), expected);
    const Bytes preset = sim.preset_memory(2);
    EXPECT_EQ(sim.memory(), preset);
    EXPECT_EQ(sim.recalls(), 1);
    EXPECT_EQ(sim.working_name(), sim.preset_name(2));
    for (const auto& f : unit_frames(got)) {
        if (f[5] != 0x24) continue;
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), hex("10 02 01 00 34 24"));
        // LEN 0x34 is 52: command, block number and 50 bytes of memory. Block 3 thus carries bytes
        // 150 to 199 of the preset.
        EXPECT_TRUE(std::equal(f.begin() + 7, f.begin() + 57, preset.begin() + 50 * f[6]));
    }
}

TEST(SimServer, WithheldBlock0ComesBackAfterTheWithheldPolls) {
    Options o;
    o.immediate_broadcast = true;
    o.faults.withhold_block0_recalls = 1;
    o.faults.withhold_block0_polls = 3;
    SimServer sim(o);
    Client c(sim.port());
    c.send(READY);
    c.send(request(0x20, {0x01}));
    auto blocks = block_indices(c.read(3.0, has_frames(0x24, 31)));
    ASSERT_EQ(blocks.size(), 31u);
    EXPECT_EQ(blocks.front(), 1);
    c.clear();

    for (int attempt = 0; attempt < 3; ++attempt) c.send(request(0x27, {0x00}));
    // Block 1 serves as a marker: its answer arriving alone shows that the three polls before it
    // got none.
    c.send(request(0x27, {0x01}));
    EXPECT_EQ(block_indices(c.read(3.0, has_frames(0x24, 1))), std::vector<int>{1});
    c.clear();
    c.send(request(0x27, {0x00}));
    EXPECT_EQ(block_indices(c.read(3.0, has_frames(0x24, 1))), std::vector<int>{0});
    // The recall used up the one count it was set to.
    EXPECT_EQ(sim.faults().withhold_block0_recalls, 0);

    c.clear();
    c.send(request(0x20, {0x01}));  // the fault is spent: a whole broadcast again
    blocks = block_indices(c.read(3.0, has_frames(0x24, 32)));
    ASSERT_EQ(blocks.size(), 32u);
    EXPECT_EQ(blocks.front(), 0);
}

TEST(SimServer, Block0CanBeWithheldUntilTheNextRecall) {
    Options o;
    o.immediate_broadcast = true;
    SimServer sim(o);
    Client c(sim.port());
    c.send(READY);
    Faults f;
    f.withhold_block0_recalls = 1;
    // -1 sets no limit on the polls, so all six below go unanswered.
    f.withhold_block0_polls = -1;
    sim.set_faults(f);  // switched on mid-connection
    c.send(request(0x20, {0x03}));
    ASSERT_EQ(block_indices(c.read(3.0, has_frames(0x24, 31))).size(), 31u);
    c.clear();
    for (int attempt = 0; attempt < 6; ++attempt) c.send(request(0x27, {0x00}));
    c.send(request(0x27, {0x1F}));
    EXPECT_EQ(block_indices(c.read(3.0, has_frames(0x24, 1))), std::vector<int>{31});
    c.clear();
    c.send(request(0x20, {0x03}));
    c.send(request(0x27, {0x00}));
    // The second recall is whole again: 32 blocks plus the polled one make 33, with block 0 in
    // there twice.
    const auto blocks = block_indices(c.read(3.0, has_frames(0x24, 33)));
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0), 2);
}

TEST(SimServer, NewConnectionReplacesTheOldAndNeedsItsOwnHandshake) {
    SimServer sim;
    Client a(sim.port());
    a.send(READY);
    // Makes sure the first connection is being served before the second one comes in.
    ASSERT_TRUE(eventually([&] { return sim.frames().size() == 1; }));
    Client b(sim.port());
    EXPECT_TRUE(a.closed_by_peer(3.0));
    // client_connected alone could still be speaking of the old connection, so the count is
    // checked with it.
    ASSERT_TRUE(
        eventually([&] { return sim.connections_accepted() == 2 && sim.client_connected(); }));

    b.send(GAIN_IN1_MINUS6);  // before this connection's ready: ignored
    b.send(READY);
    b.send(request(0x34, {0x01, 0xDC, 0x00}));
    // The log keeps ignored frames too: one from the first client and three from the second.
    ASSERT_TRUE(eventually([&] { return sim.frames().size() == 4; }));
    ASSERT_TRUE(eventually([&] { return testing::u16(sim.memory(), 284) == 220; }));
    // The later gain is in memory by now, so the earlier one has had its turn and left input 1 at
    // 280, 0 dB.
    EXPECT_EQ(testing::u16(sim.memory(), 146), 280);

    sim.close_connection();
    EXPECT_TRUE(b.closed_by_peer(3.0));
    EXPECT_TRUE(eventually([&] { return !sim.client_connected(); }));

    const int port = sim.port();
    sim.stop();
    sim.start();  // same port, same memory: a unit that was switched off and on
    EXPECT_EQ(sim.port(), port);
    Client c(port);
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(testing::u16(sim.memory(), 284), 220);
}

TEST(SimServerFaults, ConnectionFaults) {
    {
        SCOPED_TRACE("refused");
        Options o;
        o.faults.refuse_connections = true;
        SimServer sim(o);
        Client c(sim.port());
        EXPECT_TRUE(c.closed_by_peer(3.0));
        // A refused client is closed on without being counted.
        EXPECT_EQ(sim.connections_accepted(), 0);
    }
    {
        SCOPED_TRACE("closed after frames");
        Options o;
        o.faults.close_after_frames = 2;
        SimServer sim(o);
        Client c(sim.port());
        c.send(READY);
        // One frame is below the limit of 2, so the connection must outlast this wait; the
        // keep-alive is the second.
        EXPECT_FALSE(c.closed_by_peer(0.3));
        c.send(KEEPALIVE);
        EXPECT_TRUE(c.closed_by_peer(3.0));
    }
    {
        SCOPED_TRACE("closed after seconds");
        Options o;
        o.faults.close_after_s = 0.2;
        SimServer sim(o);
        Client c(sim.port());
        EXPECT_TRUE(c.closed_by_peer(5.0));
    }
    {
        SCOPED_TRACE("never answers");
        Options o;
        o.faults.never_answer = true;
        SimServer sim(o);
        Client c(sim.port());
        c.send(READY);
        c.send(KEEPALIVE);
        c.send(GAIN_IN1_MINUS6);
        // Frames are still logged under this fault, but the gain among them is not applied.
        ASSERT_TRUE(eventually([&] { return sim.frames().size() == 3; }));
        EXPECT_EQ(testing::u16(sim.memory(), 146), 280);
        // The marker: once the unit answers again, the first thing it sends is the answer
        // to the next keep-alive.
        sim.set_faults({});
        c.send(KEEPALIVE);
        const auto frames = unit_frames(c.read(3.0, has_frames(0x40, 1)));
        // Nothing was cleared since connecting, so a single frame also rules out a greeting or
        // late answers to the earlier requests.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0][5], 0x40);
    }
}

TEST(SimServerFaults, BackToBackCommandIsLost) {
    Options o;
    o.faults.lose_within_ms = 200;
    SimServer sim(o);
    Client c(sim.port());
    c.send(READY);
    // Outlasts the 200 ms window after the ready request, so that the first gain is not the one
    // lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Bytes two = GAIN_IN1_MINUS6;
    const Bytes second = request(0x34, {0x01, 0xDC, 0x00});
    two.insert(two.end(), second.begin(), second.end());
    // One write for both, so the second command falls inside the window of the first.
    c.send(two);
    ASSERT_TRUE(eventually([&] { return sim.frames().size() == 3; }));
    const auto log = sim.frames();
    EXPECT_FALSE(log[1].lost);
    EXPECT_TRUE(log[2].lost);
    ASSERT_TRUE(eventually([&] { return testing::u16(sim.memory(), 146) == 220; }));
    EXPECT_EQ(testing::u16(sim.memory(), 284), 280);
}

TEST(SimServerFaults, DelayedSplitRepliesWithJunkStillCarryWholeFrames) {
    Options o;
    o.faults.reply_delay_ms = 300;
    o.faults.split_reply_bytes = 4;
    o.faults.garbage_between_frames = true;
    SimServer sim(o);
    Client c(sim.port());
    // The greeting is delayed and split as well; it is taken in first so that it is not counted
    // with the reply.
    c.read(1.5, [](const Bytes& s) { return !unit_frames(s).empty(); });
    c.clear();
    const auto sent = Clock::now();
    c.send(KEEPALIVE);
    const Bytes got = c.read(5.0, has_frames(0x40, 1));
    // Leaves 50 ms of slack under the 300 ms delay.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(250));
    const auto frames = unit_frames(got);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 51u);
    EXPECT_GT(got.size(), 51u) << "junk came with it";
}

TEST(SimServerOptions, RefusesAnAddressOutsideLoopback) {
    Options o;
    o.host = "192.168.1.101";
    EXPECT_THROW(SimServer{o}, std::invalid_argument);
    // This address would listen on every interface, not just loopback.
    o.host = "0.0.0.0";
    EXPECT_THROW(SimServer{o}, std::invalid_argument);
}

}  // namespace
}  // namespace d73::sim
