// What the session says about its connection: connecting with progress, connected, not
// reachable, reachable but silent, or taken away after each handshake; and what it has not
// read from the unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "log_capture.hpp"
#include "protocol/command_codes.hpp"
#include "prs/page_preset.hpp"
#include "prs/unread.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

using WatchClock = ConnectionWatch::Clock;

TEST(ConnectionWatch, PhasesFollowHandshakesAndDrops) {
    const auto t0 = WatchClock::time_point{} + std::chrono::hours(1);
    const auto s = [](double x) {
        return std::chrono::duration_cast<WatchClock::duration>(Seconds(x));
    };
    using W = ConnectionWatch;
    auto quick_loss = [&](W& w, double at) {
        w.opened(69);
        w.heard();
        w.ended(HandshakeEnd::done, "", t0 + s(at));
        w.dropped(t0 + s(at + 1));
    };
    auto lost_midway = [&](W& w) {
        w.opened(69);
        w.ended(HandshakeEnd::lost, "Broken pipe", t0);
    };
    const struct {
        const char* what;
        std::function<void(W&)> steps;
        LinkPhase want;
    } rows[] = {
        {"nothing yet", [](W&) {}, LinkPhase::connecting},
        {"refused", [&](W& w) { w.ended(HandshakeEnd::unreachable, "Connection refused", t0); },
         LinkPhase::unreachable},
        {"refused, then a connection opens",
         [&](W& w) {
             w.ended(HandshakeEnd::unreachable, "Connection refused", t0);
             w.opened(69);
         },
         LinkPhase::connecting},
        {"silent",
         [&](W& w) {
             w.opened(69);
             w.ended(HandshakeEnd::silent, "", t0);
         },
         LinkPhase::not_answering},
        {"silent, the next attempt has heard nothing yet",
         [&](W& w) {
             w.opened(69);
             w.ended(HandshakeEnd::silent, "", t0);
             w.opened(69);
             w.progress(30, 69);
         },
         LinkPhase::not_answering},
        {"silent, the next attempt hears the unit",
         [&](W& w) {
             w.opened(69);
             w.ended(HandshakeEnd::silent, "", t0);
             w.opened(69);
             w.heard();
         },
         LinkPhase::connecting},
        {"connected",
         [&](W& w) {
             w.opened(69);
             w.ended(HandshakeEnd::done, "", t0);
         },
         LinkPhase::connected},
        {"dropped long after the handshake: the retry follows",
         [&](W& w) {
             w.opened(69);
             w.ended(HandshakeEnd::done, "", t0);
             w.dropped(t0 + s(60));
         },
         LinkPhase::connecting},
        {"two quick losses", [&](W& w) { quick_loss(w, 0), quick_loss(w, 10); },
         LinkPhase::connecting},
        {"three quick losses",
         [&](W& w) { quick_loss(w, 0), quick_loss(w, 10), quick_loss(w, 20); },
         LinkPhase::elsewhere},
        {"three quick losses, the next handshake runs",
         [&](W& w) {
             for (double at : {0, 10, 20}) quick_loss(w, at);
             w.opened(69);
             w.heard();
         },
         LinkPhase::elsewhere},
        {"three losses during the handshake",
         [&](W& w) { lost_midway(w), lost_midway(w), lost_midway(w); }, LinkPhase::elsewhere},
        {"a connection that outlives the window clears the count",
         [&](W& w) {
             for (double at : {0, 10, 20}) quick_loss(w, at);
             w.opened(69);
             w.ended(HandshakeEnd::done, "", t0 + s(30));
             w.dropped(t0 + s(90));
         },
         LinkPhase::connecting},
        {"a refusal clears the count",
         [&](W& w) {
             for (double at : {0, 10, 20}) quick_loss(w, at);
             w.ended(HandshakeEnd::unreachable, "Connection refused", t0 + s(40));
         },
         LinkPhase::unreachable},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ConnectionWatch w(Seconds(5), 3);
        r.steps(w);
        EXPECT_STREQ(phase_name(w.status().phase), phase_name(r.want));
    }

    ConnectionWatch w(Seconds(5), 3);
    w.opened(69);
    w.progress(34, 69);
    EXPECT_EQ(w.status().done, 34);
    EXPECT_EQ(w.status().total, 69);
    w.ended(HandshakeEnd::unreachable, "Connection refused", t0);
    EXPECT_EQ(w.status().error, "Connection refused");
}

// A unit that accepts the connection and never answers is not connected, whatever the
// handshake asked: nothing is stored, the status says so, and the keep-alive loop connects
// by itself once the unit answers.
TEST(Connection, NeverAnsweringUnitIsNotConnectedUntilItAnswers) {
    auto options = sim_options();
    options.faults.never_answer = true;
    sim::SimServer sim(options);
    LogCapture logs;
    Running run(sim.port());
    EXPECT_FALSE(run.dsp->connect());
    EXPECT_EQ(logs.count("Connection failed: the unit accepts the connection but answered none of "
                         "the 32 state requests"),
              1);
    EXPECT_EQ(logs.count_prefix("Connected to DSP"), 0);
    EXPECT_FALSE(run.dsp->connected());
    EXPECT_FALSE(run.dsp->state().connected);
    EXPECT_TRUE(run.dsp->state().preset_names.empty()) << "no invented names";
    EXPECT_TRUE(test::live_page(*run.dsp).is_null()) << "no invented values";
    EXPECT_EQ(run.phase(), LinkPhase::not_answering);
    EXPECT_FALSE(run.dsp->set_gain(0, -6.0)) << "nothing can be sent";

    run.start();
    // While the next attempts run, the unit still does not answer, and that is what shows.
    ASSERT_TRUE(eventually([&] { return sim.connections_accepted() >= 2; }, 20));
    EXPECT_EQ(run.phase(), LinkPhase::not_answering);
    EXPECT_FALSE(run.dsp->state().connected);

    auto faults = sim.faults();
    faults.never_answer = false;
    sim.set_faults(faults);
    // The link takes frames a moment before the status says so: the status never claims more.
    ASSERT_TRUE(eventually(
        [&] { return run.dsp->connected() && run.phase() == LinkPhase::connected; }, 30));
    EXPECT_TRUE(test::live_page(*run.dsp).is_object());
    // The handshake under way when the unit began to answer may have missed some blocks.
    ASSERT_TRUE(run.dsp->refresh_state());
    EXPECT_TRUE(unread_paths(run.dsp->connection_status().unread_blocks).empty());
}

// Blocks the unit did not send stay unread until a read brings them; a refresh that misses
// them again keeps them unread.
TEST(Connection, BlocksNotSentAreUnreadUntilARefreshBringsThem) {
    auto options = sim_options(false);
    options.faults.unanswered_blocks = (1u << 2) | (1u << 28);
    sim::SimServer sim(options);
    auto dsp = make_session(sim.port());
    ASSERT_TRUE(dsp->connect());
    EXPECT_EQ(dsp->connection_status().unread_blocks, (std::vector<int>{2, 28}));
    const auto paths = unread_paths(dsp->connection_status().unread_blocks);
    for (const char* p :
         {"/inputs/0/comp", "/inputs/3/muted", "/outputs/7/muted", "/outputs/0/eq/8"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), p), paths.end()) << p;
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "/inputs/1/gain"), paths.end());

    auto faults = sim.faults();
    faults.unanswered_blocks = 1u << 28;
    sim.set_faults(faults);
    ASSERT_TRUE(dsp->refresh_state());
    EXPECT_EQ(dsp->connection_status().unread_blocks, (std::vector<int>{28}));

    faults.unanswered_blocks = 0;
    sim.set_faults(faults);
    ASSERT_TRUE(dsp->refresh_state());
    EXPECT_TRUE(dsp->connection_status().unread_blocks.empty());
}

bool _has(const std::vector<std::string>& paths, const std::string& p) {
    return std::find(paths.begin(), paths.end(), p) != paths.end();
}

// What a frame sets is the unit's from then on, though its block was never read; the rest
// of the block stays unread.
TEST(Connection, AValueSentIsKnownThoughItsBlockWasNotRead) {
    auto options = sim_options(false);
    options.faults.unanswered_blocks = (1u << 5) | (1u << 28);
    sim::SimServer sim(options);
    auto dsp = make_session(sim.port());
    ASSERT_TRUE(dsp->connect());
    ASSERT_TRUE(_has(dsp->state().unread, "/inputs/1/gain"));
    ASSERT_TRUE(_has(dsp->state().unread, "/inputs/1/comp"));

    ASSERT_TRUE(dsp->set_gain(1, -4.5));
    const auto after = dsp->state().unread;
    EXPECT_FALSE(_has(after, "/inputs/1/gain"));
    EXPECT_TRUE(_has(after, "/inputs/1/comp"));
    EXPECT_EQ(dsp->state().inputs[1].gain, -4.5);
    ASSERT_TRUE(dsp->live_preset());
    EXPECT_TRUE(dsp->live_preset()->unread.read("/inputs/1/gain"));
    EXPECT_FALSE(dsp->live_preset()->unread.read("/inputs/1/comp"));
    EXPECT_EQ(dsp->connection_status().unread_blocks, (std::vector<int>{5, 28}))
        << "the block itself still has values not read";
}

// While blocks are missing the keep-alive loop asks for them again, one at a time, until
// they come; it asks for none while edits are going out.
TEST(Connection, MissingBlocksAreReadAgainInTheBackgroundButNotDuringEdits) {
    auto options = sim_options(false);
    options.faults.unanswered_blocks = (1u << 5) | (1u << 28);
    sim::SimServer sim(options);
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    ASSERT_EQ(run.dsp->connection_status().unread_blocks, (std::vector<int>{5, 28}));
    const auto requests = [&] {
        std::vector<int> blocks;
        for (const auto& f : sim.frames())
            if (f.bytes.size() > 6 && f.bytes[5] == cmd::BLOCK_REQUEST)
                blocks.push_back(f.bytes[6]);
        return blocks;
    };
    sim.clear_frames();
    run.start();

    // Edits closer together than the quiet time: no block request between them.
    const Timing& t = run.dsp->timing();
    for (int k = 0; k < 12; ++k) {
        ASSERT_TRUE(run.dsp->set_gain(0, -1.0 - k));
        std::this_thread::sleep_for(t.reread_quiet / 3);
    }
    ASSERT_TRUE(run.dsp->set_gain(3, -13.0));  // the marker
    EXPECT_TRUE(requests().empty()) << "a block request went out between edits";

    // Once the unit gives block 5, it is read; 28 is asked for again and again.
    auto faults = sim.faults();
    faults.unanswered_blocks = 1u << 28;
    sim.set_faults(faults);
    ASSERT_TRUE(eventually(
        [&] { return run.dsp->connection_status().unread_blocks == std::vector<int>{28}; }, 60));
    EXPECT_FALSE(_has(run.dsp->state().unread, "/inputs/1/comp"));
    ASSERT_TRUE(eventually(
        [&] {
            const auto asked = requests();
            return std::count(asked.begin(), asked.end(), 28) >= 2;
        },
        60));

    faults.unanswered_blocks = 0;
    sim.set_faults(faults);
    ASSERT_TRUE(eventually([&] { return run.dsp->state().unread.empty(); }, 90));
    EXPECT_EQ(test::live_page(*run.dsp), ui_preset(decode_preset(sim.memory()), ""));
}

// A unit that closes the connection right after each handshake is said to be held
// elsewhere; once a connection lasts, the session is connected again.
TEST(Connection, UnitClosingAfterEachHandshakeMayBeControlledElsewhere) {
    auto options = sim_options();
    options.faults.close_after_frames =
        DSPConnection::HANDSHAKE_REQUESTS + 1;  // the first keep-alive
    sim::SimServer sim(options);
    Running run(sim.port());
    run.start();
    ASSERT_TRUE(eventually([&] { return run.phase() == LinkPhase::elsewhere; }, 60));
    EXPECT_GE(sim.connections_accepted(), 3);

    auto faults = sim.faults();
    faults.close_after_frames = 0;
    sim.set_faults(faults);
    ASSERT_TRUE(eventually([&] { return run.phase() == LinkPhase::connected; }, 30));
    EXPECT_TRUE(run.dsp->connected());
}

// The name sent for the working preset is the live preset's; a recall replaces the
// working preset and with it the name the program knows.
TEST(Connection, WorkingPresetNameIsTheNameSent) {
    sim::SimServer sim(sim_options());
    auto dsp = make_session(sim.port());
    ASSERT_TRUE(dsp->connect());
    EXPECT_EQ(test::live_page(*dsp)["preset_name"], "");
    const auto before = dsp->live_version();
    ASSERT_TRUE(dsp->set_preset_name("Show A"));
    EXPECT_GT(dsp->live_version(), before) << "readers of the live preset see it changed";
    EXPECT_EQ(test::live_page(*dsp)["preset_name"], "Show A");
    EXPECT_TRUE(eventually([&] { return sim.working_name() == "Show A"; }));
    ASSERT_TRUE(dsp->store_preset(3, std::string("Stage")));
    EXPECT_EQ(test::live_page(*dsp)["preset_name"], "Stage");
    ASSERT_TRUE(dsp->refresh_state());
    EXPECT_EQ(test::live_page(*dsp)["preset_name"], "Stage") << "a read keeps the name";
    ASSERT_TRUE(dsp->recall_preset(2));
    EXPECT_EQ(test::live_page(*dsp)["preset_name"], "");
}

// The paths each block's loss reaches: only values decoded from it.
TEST(UnreadPaths, BlocksToThePagesValues) {
    EXPECT_EQ(unread_paths({0}), (std::vector<std::string>{"/inputs/0/name", "/inputs/0/gate"}));
    EXPECT_TRUE(unread_paths({30}).empty()) << "FIR names only";
    EXPECT_TRUE(unread_paths({31}).empty()) << "FIR block only";
    EXPECT_TRUE(unread_paths({}).empty());
    // Block 29 holds the bypass words of outputs 4-8: every band of those.
    const auto b29 = unread_paths({29});
    EXPECT_EQ(b29.size(), 5u * 9u);
    EXPECT_EQ(b29.front(), "/outputs/3/eq/0");
    EXPECT_EQ(b29.back(), "/outputs/7/eq/8");
    // A field across two blocks is unread when either is.
    const auto b1 = unread_paths({1});
    EXPECT_NE(std::find(b1.begin(), b1.end(), "/inputs/0/eq/3"), b1.end());
    const auto b2 = unread_paths({2});
    EXPECT_NE(std::find(b2.begin(), b2.end(), "/inputs/0/eq/3"), b2.end());
}

}  // namespace
}  // namespace d73::test
