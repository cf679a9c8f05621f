#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <numeric>
#include <thread>

#include "common/hex.hpp"
#include "fake_unit.hpp"
#include "log_capture.hpp"
#include "memory_peer.hpp"
#include "session_fixture.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

Bytes name_bytes(std::string_view text) {
    Bytes b(14, 0);
    std::memcpy(b.data(), text.data(), std::min<std::size_t>(text.size(), 14));
    return b;
}

Bytes with_index(std::uint8_t index, const Bytes& payload) {
    Bytes d(1 + payload.size(), index);
    std::copy(payload.begin(), payload.end(), d.begin() + 1);
    return d;
}

// Blocks 0-31 filled with the block's number + 1; block 0 carries input 1's name.
Bytes block_payload(int i) {
    Bytes b(50, static_cast<std::uint8_t>(i + 1));
    if (i == 0) {
        std::memcpy(b.data() + 16, "Kick\0\0\0\0", 8);
    }
    return b;
}

struct Script {
    bool withhold = false;  // second run: block 5 missing, block 7 cut short
    Bytes respond(const Bytes& f) const {
        const std::uint8_t cmd = f[5];
        if (cmd == 0x29) {
            const std::uint8_t i = f[6];
            switch (i) {
                case 0:
                    return unit_frame(0x29, with_index(i, name_bytes("Show A")));
                case 1:
                    return unit_frame(0x29, with_index(i, name_bytes("Caf\xE9")));
                case 2:
                    return unit_frame(
                        0x29, with_index(i, Bytes{' ', 0, ' ', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
                case 3: {  // cut short after three name bytes
                    Bytes r = unit_frame(0x29, with_index(i, name_bytes("Long name here")));
                    r.resize(10);
                    return r;
                }
                case 4:
                    return {};  // never answered
                default:
                    return unit_frame(0x29, with_index(i, name_bytes("P" + std::to_string(i))));
            }
        }
        if (cmd == 0x27) {
            const int i = f[6];
            if (withhold && i == 5) return {};
            Bytes r = unit_frame(0x24, with_index(static_cast<std::uint8_t>(i), block_payload(i)));
            if (withhold && i == 7) r.resize(7 + 40);
            return r;
        }
        if (cmd == 0x10) return unit_frame(0x10, {0x01, 0x02});  // discarded replies
        return {};
    }
};

std::vector<Bytes> expected_requests() {
    std::vector<Bytes> out;
    for (std::uint8_t c : {0x10, 0x13, 0x2C, 0x22, 0x14}) out.push_back(build_packet(c));
    for (int i = 0; i < 19; ++i) out.push_back(build_packet(0x29, {i}));
    for (int v : {0, 157, 315, 472, 630, 708, 787, 866, 945, 1024, 1102, 1181})
        out.push_back(build_packet(0x56, {0, v & 0xFF, v >> 8}));
    for (int i = 0; i < 32; ++i) out.push_back(build_packet(0x27, {i}));
    out.push_back(build_packet(0x12));
    return out;
}

TEST(Handshake, RequestsNamesAndBlocksThenARerunThatLosesBlocks) {
    Script script;
    std::atomic<bool> withhold{false};
    FakeUnit unit([&](const Bytes& f) {
        Script s = script;
        s.withhold = withhold.load();
        return s.respond(f);
    });
    LogCapture logs;
    auto dsp = make_session(unit.port());
    EXPECT_TRUE(test::live_page(*dsp).is_null());

    ASSERT_TRUE(dsp->connect());
    EXPECT_EQ(unit.frames(), expected_requests());
    EXPECT_EQ(logs.count("Connected to DSP at 127.0.0.1:" + std::to_string(unit.port()) +
                         " \u2014 handshake complete"),
              1);

    LiveState s = dsp->state();
    EXPECT_TRUE(s.connected);
    ASSERT_EQ(s.preset_names.size(), 19u);
    EXPECT_EQ(s.preset_names[0], "Show A");
    EXPECT_EQ(s.preset_names[1], "Caf\xC3\xA9");
    EXPECT_EQ(s.preset_names[2], "");
    EXPECT_EQ(s.preset_names[3], "Lon");  // the bytes that arrived
    EXPECT_EQ(s.preset_names[4], "");
    EXPECT_EQ(s.preset_names[18], "P18");
    EXPECT_EQ(s.inputs[0].name, "Kick");
    EXPECT_EQ(logs.count("  Input 1 name: Kick"), 1);

    // The handshake's own traffic is logged as the receive loop and send log theirs:
    // every request as it went out, every read as it came, before the connection is told.
    std::vector<std::string> sent;
    std::string received;
    for (const auto& text : logs.texts()) {
        if (text.rfind("Connected to DSP", 0) == 0) break;
        if (text.rfind("SENT  ", 0) == 0) sent.push_back(text.substr(6));
        if (text.rfind("RECV  ", 0) == 0) received += text.substr(6);
    }
    std::vector<std::string> requests;
    Bytes answers;
    for (const Bytes& f : expected_requests()) {
        requests.push_back(hex(f));
        const Bytes a = script.respond(f);
        answers.insert(answers.end(), a.begin(), a.end());
    }
    EXPECT_EQ(sent, requests);
    EXPECT_EQ(received, hex(answers));

    const auto live = test::live_page(*dsp);
    ASSERT_TRUE(live.is_object());
    EXPECT_EQ(live["preset_name"], "");
    EXPECT_EQ(live["inputs"].size(), 4u);
    EXPECT_EQ(live["outputs"].size(), 8u);
    EXPECT_EQ(live["inputs"][0]["name"], "Kick");

    StateImage img = dsp->raw_state();
    EXPECT_EQ(img[5 * 50], 6);
    EXPECT_EQ(img[7 * 50 + 49], 8);
    EXPECT_EQ(img[31 * 50 + 49], 32);

    // A second handshake while connected: the page keeps seeing connected meanwhile,
    // and the image is rebuilt from zero, so missing and short blocks read as zeros.
    withhold = true;
    std::atomic<bool> done{false};
    std::atomic<bool> dropped{false};
    std::thread watcher([&] {
        while (!done) {
            if (!dsp->state().connected) dropped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const bool again = dsp->connect();
    done = true;
    watcher.join();
    ASSERT_TRUE(again);
    EXPECT_FALSE(dropped);
    img = dsp->raw_state();
    for (int k = 250; k < 300; ++k) ASSERT_EQ(img[static_cast<std::size_t>(k)], 0) << k;
    for (int k = 350; k < 400; ++k) ASSERT_EQ(img[static_cast<std::size_t>(k)], 0) << k;
    EXPECT_EQ(img[6 * 50], 7);
    EXPECT_EQ(unit.accepted(), 2);
}

// The same handshake on a unit in memory: no socket, the same requests, names and image.
TEST(Handshake, RunsOnAUnitInMemory) {
    Script script;
    MemoryUnit unit([&](const Bytes& f) { return script.respond(f); });
    auto dsp = make_session(unit.connector());
    std::vector<int> seen;
    ASSERT_TRUE(dsp->connect([&](int done, int) { seen.push_back(done); }));
    ASSERT_EQ(unit.accepted(), 1);
    EXPECT_EQ(unit.last()->frames(), expected_requests());
    EXPECT_EQ(seen.size(), 70u);
    EXPECT_TRUE(dsp->connected());
    const LiveState s = dsp->state();
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.preset_names[0], "Show A");
    EXPECT_EQ(s.preset_names[3], "Lon");
    EXPECT_EQ(s.inputs[0].name, "Kick");
    EXPECT_EQ(dsp->raw_state()[31 * 50 + 49], 32);
    EXPECT_EQ(test::live_page(*dsp)["inputs"][0]["name"], "Kick");

    // A unit that hangs up halfway through a second handshake fails it and leaves the
    // session unconnected.
    MemoryUnit quitter([](const Bytes&) { return Bytes{}; });
    auto dsp2 = make_session([&](const std::string& h, int p, Seconds t) {
        auto stream = quitter.connector()(h, p, t);
        std::static_pointer_cast<MemoryPeer>(stream)->close();
        return stream;
    });
    LogCapture logs;
    EXPECT_FALSE(dsp2->connect());
    EXPECT_EQ(logs.count("Connection failed: Broken pipe"), 1);
    EXPECT_FALSE(dsp2->state().connected);
    EXPECT_FALSE(dsp2->rx_paused());
}

TEST(Handshake, ReportsEachAnsweredRequest) {
    FakeUnit unit([](const Bytes& f) { return Script{}.respond(f); });
    auto dsp = make_session(unit.port());
    std::vector<int> seen;
    ASSERT_TRUE(dsp->connect([&](int done, int total) {
        EXPECT_EQ(total, 69);
        seen.push_back(done);
    }));
    std::vector<int> expected(70);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(unit.frames().size(), 69u);
}

TEST(Handshake, ConcurrentHandshakesRunOneAfterTheOther) {
    FakeUnit unit([](const Bytes& f) { return Script{}.respond(f); });
    auto dsp = make_session(unit.port());
    std::atomic<int> ok{0};
    {
        std::jthread a([&] { ok += dsp->connect(); });
        std::jthread b([&] { ok += dsp->connect(); });
    }
    EXPECT_EQ(ok, 2);
    // Two whole request sequences, the second on its own connection, never interleaved.
    std::vector<Bytes> twice = expected_requests();
    const auto once = expected_requests();
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(unit.frames(), twice);
    EXPECT_EQ(unit.accepted(), 2);
    EXPECT_FALSE(dsp->rx_paused());
}

TEST(Handshake, NoUnitAtTheAddress) {
    LogCapture logs;
    auto dsp = make_session(unused_port());
    dsp->set_ip("shown");
    EXPECT_FALSE(dsp->connect());
    EXPECT_EQ(logs.count("Connection failed: Connection refused"), 1);
    LiveState s = dsp->state();
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.ip, "shown");
    EXPECT_TRUE(s.preset_names.empty());
    EXPECT_FALSE(dsp->rx_paused());
    // Sending needs a finished handshake; nothing is logged for the refusal.
    EXPECT_FALSE(dsp->send(build_packet(0x40)));
    EXPECT_EQ(logs.count_prefix("SENT"), 0);
}

// A handshake that fails stores nothing: the names wait until the blocks have been asked and
// answered (a silent unit must not leave names behind), the image is only stored whole.
TEST(Handshake, UnitClosingMidwayFailsIt) {
    struct Case {
        const char* when;
        std::uint8_t cmd;
        std::uint8_t index;
        std::size_t names_kept;
    };
    const Case cases[] = {
        {"during the name requests", 0x29, 2, 0},
        {"during the block requests", 0x27, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        FakeUnit* self = nullptr;
        FakeUnit unit([&](const Bytes& f) {
            if (f[5] == c.cmd && f[6] == c.index) {
                self->close_client();
                return Bytes{};
            }
            return Script{}.respond(f);
        });
        self = &unit;
        LogCapture logs;
        auto dsp = make_session(unit.port());
        EXPECT_FALSE(dsp->connect());
        EXPECT_EQ(logs.count_prefix("Connection failed: "), 1);
        EXPECT_FALSE(dsp->connected());
        EXPECT_FALSE(dsp->rx_paused());
        const auto names = dsp->state().preset_names;
        ASSERT_EQ(names.size(), c.names_kept);
        if (c.names_kept > 0) {
            EXPECT_EQ(names[0], "Show A");
        }
        // Even where blocks 0-2 had been answered the image is not replaced in part.
        EXPECT_EQ(dsp->raw_state(), StateImage{});
        EXPECT_TRUE(test::live_page(*dsp).is_null());
    }
}

// A stream whose reads wait for `release` (at most 10 s, so a failing test ends), counting
// the reads that began.
class HeldStream : public Stream {
  public:
    HeldStream(StreamPtr inner, std::shared_future<void> release, std::atomic<int>& reads)
        : inner_(std::move(inner)), release_(std::move(release)), reads_(reads) {}
    ReadResult read(std::size_t max) override {
        ++reads_;
        release_.wait_for(std::chrono::seconds(10));
        return inner_->read(max);
    }
    void send_all(ByteView bytes) override { inner_->send_all(bytes); }
    void set_timeout(Seconds timeout) override { inner_->set_timeout(timeout); }
    Seconds timeout() const override { return inner_->timeout(); }
    void shutdown() noexcept override { inner_->shutdown(); }
    void set_interrupted(bool on) noexcept override { inner_->set_interrupted(on); }

  private:
    StreamPtr inner_;
    std::shared_future<void> release_;
    std::atomic<int>& reads_;
};

// A unit takes control commands only after the ready request; until a new handshake has
// sent it, a command would be dropped by the unit, so it is refused here: from the moment
// the new connection is being opened (the old one is about to be replaced) until the end.
TEST(Handshake, ControlCommandsAreRefusedWhileANewHandshakeRuns) {
    sim::SimServer sim(sim_options());
    // The second connection is held open before its handshake begins, then its reads are
    // held, each until a command has been tried, however slowly this machine runs.
    std::promise<void> opened_tried, reads_tried;
    const std::shared_future<void> opened_release = opened_tried.get_future().share();
    const std::shared_future<void> reads_release = reads_tried.get_future().share();
    std::atomic<int> reads{0};
    int connections = 0;
    auto dsp = make_session([&](const std::string& host, int, Seconds timeout) -> StreamPtr {
        StreamPtr tcp = connect_tcp(host, sim.port(), timeout);
        if (++connections < 2) return tcp;
        opened_release.wait_for(std::chrono::seconds(10));
        return std::make_shared<HeldStream>(tcp, reads_release, reads);
    });
    ASSERT_TRUE(dsp->connect());
    std::jthread again([&] { EXPECT_TRUE(dsp->connect()); });
    ASSERT_TRUE(eventually([&] { return sim.connections_accepted() == 2; }));
    EXPECT_TRUE(dsp->connected());
    EXPECT_FALSE(dsp->set_gain(0, -13.0)) << "while the new connection opens";
    opened_tried.set_value();
    ASSERT_TRUE(eventually([&] { return reads.load() > 0; }));
    EXPECT_FALSE(dsp->set_gain(0, -13.0)) << "while the handshake reads";
    reads_tried.set_value();
    again.join();
    EXPECT_TRUE(dsp->set_gain(0, -13.0));
    EXPECT_EQ(test::live_page(*dsp)["inputs"][0]["gain"], -13.0);
}

TEST(Handshake, DisconnectOnUnconnectedSessionOnlyClearsFlags) {
    auto dsp = make_session(unused_port());
    dsp->disconnect();
    EXPECT_FALSE(dsp->connected());
    EXPECT_EQ(dsp->socket(), nullptr);
}

}  // namespace
}  // namespace d73::test
