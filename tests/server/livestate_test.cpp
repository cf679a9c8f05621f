// /api/livestate follows every command without a read of the unit, and a burst of edits
// from several clients reaches a unit that loses frames arriving close together.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "prs/page_preset.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

// What the emulator holds, in the page's shape, every value read.
ojson _unit_preset(const sim::SimServer& sim) {
    return ui_preset(decode_preset(sim.memory()), "", Unread{});
}

std::size_t _control_frames(const sim::SimServer& sim) {
    return received(sim).size();
}

TEST(LiveStateMirror, FollowsEveryEditWithoutARead) {
    Stack stack(true);
    stack.sim().clear_frames();  // the handshake's own frames would count as edits
    const struct {
        const char* path;
        const char* body;
    } edits[] = {
        {"/api/link", R"({"channel": 0, "mask": 3})"},  // inputs 1 and 2 linked
        {"/api/link", R"({"channel": 1, "mask": 0})"},
        {"/api/link", R"({"channel": 8, "mask": 3})"},  // outputs 5 and 6 linked
        {"/api/link", R"({"channel": 9, "mask": 0})"},
        {"/api/gain", R"({"channel": 3, "db": -13})"},
        {"/api/gain", R"({"channel": 1, "db": -7.5})"},
        {"/api/mute", R"({"channel": 11, "muted": true})"},
        {"/api/mute", R"({"channel": 9, "muted": true})"},
        {"/api/phase", R"({"channel": 0, "inverted": true})"},
        {"/api/delay", R"({"channel": 2, "ms": 700})"},
        {"/api/delay", R"({"channel": 8, "ms": 4.25})"},
        {"/api/name", R"({"channel": 1, "name": "Ré"})"},
        {"/api/eq",
         R"({"channel": 6, "band": 2, "gain": -9, "freq": 1500, "q": 2.2, "type": 0, "bypass": true})"},
        {"/api/eq",
         R"({"channel": 0, "band": 7, "gain": 3, "freq": 9000, "q": 0.7, "type": 1, "bypass": false})"},
        {"/api/gate",
         R"({"channel": 1, "attack": 3, "release": 300, "hold": 20, "threshold": -55})"},
        {"/api/comp",
         R"({"channel": 2, "ratio": 9, "attack": 5, "release": 200, "threshold": -20, "knee": 3, "type": 1})"},
        {"/api/hpf", R"({"channel": 9, "on": true, "type": 9, "freq": 100})"},
        {"/api/lpf", R"({"channel": 4, "on": false, "freq": 18000})"},
        {"/api/limiter", R"({"channel": 8, "threshold": 6, "attack": 2, "release": 150})"},
        {"/api/matrix", R"({"output": 4, "mask": 6})"},
        {"/api/matrix_level", R"({"output": 5, "input": 2, "db": -12})"},
    };
    for (const auto& e : edits) {
        const ojson answer = stack.post_ok(e.path, json::parse(e.body));
        ASSERT_EQ(answer["ok"], true) << e.path << " " << e.body;
    }
    ASSERT_TRUE(eventually([&] { return _control_frames(stack.sim()) >= std::size(edits); }));

    const ojson live_after = stack.get_ok("/api/livestate");
    EXPECT_EQ(live_after, _unit_preset(stack.sim()));
    // Decoded both sides alike, that comparison cannot see a decoding fault: each edit as the
    // unit holds it, written out.
    const struct {
        const char* at;
        const char* value;
    } held[] = {
        {"/inputs/0/link_mask", "3"},
        {"/inputs/1/link_mask", "0"},
        {"/outputs/4/link_mask", "3"},
        {"/outputs/5/link_mask", "0"},
        {"/inputs/3/gain", "-13.0"},
        {"/inputs/1/gain", "-7.5"},
        {"/outputs/7/muted", "true"},
        {"/outputs/5/muted", "true"},
        {"/inputs/0/polarity", "true"},
        {"/inputs/2/delay", "17.333"},  // 700 ms is beyond the 16 bits of samples
        {"/outputs/4/delay", "4.25"},
        {"/inputs/1/name", R"("R?")"},
        {"/outputs/2/eq/2", R"({"f": 1517.2, "g": -9.0, "q": 2.2, "t": 0, "bypass": true})"},
        {"/inputs/0/eq/7", R"({"f": 8933.7, "g": 3.0, "q": 0.7, "t": 1, "bypass": false})"},
        {"/inputs/1/gate", R"({"threshold": -55.0, "attack": 3, "hold": 20, "release": 300})"},
        {"/inputs/2/comp",
         R"({"threshold": -20.0, "ratio": 9, "attack": 5, "release": 200, "knee": 3, "type": 1})"},
        {"/outputs/5/xover/hp", R"({"on": true, "f": 100.2, "type": 9})"},
        {"/outputs/0/xover/lp", R"({"on": false, "f": 17825.0, "type": 9})"},
        {"/outputs/4/limiter",
         R"({"threshold": 6.0, "attack": 2, "release": 150, "ratio": 15, "knee": 0})"},
        {"/outputs/4/matrix", "[0, 1, 1, 0]"},
        {"/outputs/5/matrix_db", "[0.0, 0.0, -12.0, 0.0]"},
    };
    for (const auto& h : held)
        EXPECT_EQ(live_after.at(ojson::json_pointer(h.at)), ojson::parse(h.value)) << h.at;

    // The live state keeps what was asked for the addressed channel until a read.
    const ojson state = stack.get_ok("/api/state");
    EXPECT_EQ(state["inputs"][2]["delay"], 700.0);  // the unit holds 1664 samples
    EXPECT_EQ(state["inputs"][1]["name"], "Ré");    // the unit holds "R?"
    EXPECT_EQ(state["inputs"][1]["gain"], -7.5);
    EXPECT_EQ(state["inputs"][0]["gain"], -7.5);  // the linked partner, as the unit holds it
    const ojson live = stack.get_ok("/api/livestate");
    EXPECT_EQ(live["inputs"][0]["gain"], -7.5);
    EXPECT_EQ(live["inputs"][1]["name"], "R?");
}

// The state's answers carry the number of the live preset, which moves with every edit and
// only then, so a page need not read the live preset while nothing changes.
TEST(LiveStateMirror, StateAnswersSayWhenTheLivePresetMoved) {
    Stack stack(true);
    auto version = [&](const char* path) {
        const auto res = stack.get(path);
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? res->get_header_value("X-Live-Version") : std::string();
    };
    const std::string before = version("/api/state");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(version("/api/meters"), before);
    EXPECT_EQ(version("/api/state"), before) << "nothing changed";
    ASSERT_EQ(stack.post_ok("/api/gain", {{"channel", 2}, {"db", -4}})["ok"], true);
    EXPECT_NE(version("/api/state"), before);
}

// Answers go out as they are, whatever the browser accepts: on loopback compressing them
// only costs time (brotli took more than half a second for the page).
TEST(LiveStateMirror, AnswersAreNotCompressed) {
    Stack stack(true);
    httplib::Client client("127.0.0.1", stack.port());
    client.set_decompress(false);
    for (const char* accept : {"gzip, deflate, br, zstd", "br", "gzip"}) {
        const auto res = client.Get("/api/state", {{"Accept-Encoding", accept}});
        ASSERT_TRUE(res && res->status == 200) << accept;
        EXPECT_FALSE(res->has_header("Content-Encoding")) << accept;
        EXPECT_TRUE(ojson::accept(res->body)) << accept;
    }
}

// Edits reach the unit even when it drops a frame that comes within 10 ms of the one before:
// 5 clients send 10 edits each at once while the keep-alive runs.
TEST(LiveStateMirror, ABurstFromSeveralClientsLosesNothing) {
    Timing timing = Timing::real().scaled(SCALE);
    timing.frame_gap = Timing::real().frame_gap;
    Stack stack(true, 0, timing);
    sim::Faults faults;
    faults.lose_within_ms = 10;
    stack.sim().set_faults(faults);
    stack.sim().clear_frames();
    std::jthread keepalive([&](std::stop_token stop) { stack.dsp().heartbeat_loop(stop); });
    std::jthread receiver([&](std::stop_token stop) { stack.dsp().receive_loop(stop); });

    constexpr int CLIENTS = 5, EDITS = 10;
    std::vector<std::jthread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            for (int k = 0; k < EDITS; ++k) {
                // Each client owns one channel; mutes go to outputs so every edit is its own.
                const json body = k % 2 ? json{{"channel", 4 + c}, {"muted", k % 4 == 1}}
                                        : json{{"channel", c % 4}, {"db", -1.0 * (10 * c + k)}};
                stack.post_ok(k % 2 ? "/api/mute" : "/api/gain", body);
            }
        });
    }
    clients.clear();
    keepalive.request_stop();
    keepalive.join();

    ASSERT_TRUE(eventually([&] { return _control_frames(stack.sim()) >= CLIENTS * EDITS; }));
    for (const auto& f : stack.sim().frames()) EXPECT_FALSE(f.lost) << "a frame was dropped";
    EXPECT_EQ(stack.get_ok("/api/livestate"), _unit_preset(stack.sim()));
}

}  // namespace
}  // namespace d73::test
