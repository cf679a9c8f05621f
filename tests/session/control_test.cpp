/*
 * Checks the command path of a session: each command becomes one frame, or two for a store with a
 * name, and the live state follows what was sent. The suite built on the fixture compares the
 * frames an emulator logged with worked bytes, then looks at the live state of the same session.
 * Two further tests cover a session that never connected and one whose unit, held in memory,
 * closes the connection. A command that fails, by exception or by returning false, must leave the
 * commanded values as they were.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/hex.hpp"
#include "common/log.hpp"
#include "fake_unit.hpp"
#include "log_capture.hpp"
#include "memory_peer.hpp"
#include "protocol/frame.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

// One emulator and one connected session serve the whole suite, so a link, gain or delay set by
// one test is still there for the next. A test that changes what others rely on has to put it
// back; only the frame log starts empty each time.
class Control : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim_ = new sim::SimServer(sim_options());
        dsp_ = make_session(sim_->port()).release();
        ASSERT_TRUE(dsp_->connect());
    }
    static void TearDownTestSuite() {
        // The session goes first, while the unit it is connected to still exists.
        delete dsp_;
        delete sim_;
    }
    void SetUp() override { sim_->clear_frames(); }

    // Frames the emulator logged once `count` have come.
    std::vector<Bytes> wait_frames(std::size_t count) {
        // A timeout is not reported here: whatever has arrived is returned, so callers that need
        // an exact number check the size themselves.
        eventually([&] { return received(*sim_).size() >= count; });
        return received(*sim_);
    }

    static sim::SimServer* sim_;
    static DSPConnection* dsp_;
};
sim::SimServer* Control::sim_ = nullptr;
DSPConnection* Control::dsp_ = nullptr;

struct Row {
    const char* what;
    std::function<bool(DSPConnection&)> command;
    // Null leaves the bytes unchecked; the row still requires exactly one frame.
    const char* frame;
    std::function<bool(const LiveState&)> state_check;  // null: LiveState has no column for it
};

// A frame is 10 02 00 01, the payload length, the payload, 10 03 and the XOR of length and
// payload: for the first row 04^34^00^DC^00 = EC. Words go low byte first. Gains here are 280 + 10
// * dB: -6 gives 220 (DC 00), and +20 is sent as 400 (90 01), the word for +12, while the state
// keeps 20. Delays are 96 samples per ms: 10.5 gives 1008 (F0 03), -1 gives -96 (A0 FF). The rows
// share one session, so each starts from what the earlier ones left.
const Row ROWS[] = {
    {"gain in1 -6", [](auto& d) { return d.set_gain(0, -6.0); },
     "10 02 00 01 04 34 00 DC 00 10 03 EC",
     [](const LiveState& s) { return s.inputs[0].gain == -6.0; }},
    {"gain out2 0", [](auto& d) { return d.set_gain(5, 0.0); },
     "10 02 00 01 04 34 05 18 01 10 03 2C",
     [](const LiveState& s) { return s.outputs[1].gain == 0.0; }},
    {"gain out8 +20 (requested, not clamped)", [](auto& d) { return d.set_gain(11, 20.0); },
     "10 02 00 01 04 34 0B 90 01 10 03 AA",
     [](const LiveState& s) { return s.outputs[7].gain == 20.0; }},
    {"gain rounded to 1 decimal", [](auto& d) { return d.set_gain(1, -3.25); }, nullptr,
     [](const LiveState& s) { return s.inputs[1].gain == -3.2; }},
    {"mute out1", [](auto& d) { return d.set_mute(4, true); }, "10 02 00 01 03 35 04 01 10 03 33",
     [](const LiveState& s) { return s.outputs[0].mute; }},
    {"phase in3", [](auto& d) { return d.set_phase(2, true); }, "10 02 00 01 03 36 02 01 10 03 36",
     [](const LiveState& s) { return s.inputs[2].phase; }},
    {"delay out3 10.5", [](auto& d) { return d.set_delay(6, 10.5); },
     "10 02 00 01 04 38 06 F0 03 10 03 C9",
     [](const LiveState& s) { return s.outputs[2].delay == 10.5; }},
    {"delay in1 -1", [](auto& d) { return d.set_delay(0, -1); },
     "10 02 00 01 04 38 00 A0 FF 10 03 63",
     [](const LiveState& s) { return s.inputs[0].delay == -1.0; }},
    {"delay 700 sends 1664 samples", [](auto& d) { return d.set_delay(1, 700); },
     "10 02 00 01 04 38 01 80 06 10 03 BB",
     [](const LiveState& s) { return s.inputs[1].delay == 700.0; }},
    {"matrix out1 mask 3", [](auto& d) { return d.set_matrix(0, 3); },
     "10 02 00 01 03 3A 04 03 10 03 3E",
     [](const LiveState& s) {
         // Bit n of the mask routes input n: 3 is 0b11, so the first two inputs are on and the
         // others off.
         return s.outputs[0].matrix == std::array<int, 4>{1, 1, 0, 0};
     }},
    {"name in1 Kick", [](auto& d) { return d.set_name(0, "Kick"); },
     "10 02 00 01 0A 3D 00 4B 69 63 6B 00 00 00 00 10 03 1D",
     [](const LiveState& s) { return s.inputs[0].name == "Kick"; }},
    {"name cut to 8", [](auto& d) { return d.set_name(5, "SubwooferL"); },
     "10 02 00 01 0A 3D 05 53 75 62 77 6F 6F 66 65 10 03 02",
     [](const LiveState& s) { return s.outputs[1].name == "Subwoofe"; }},
    {"name keeps the dash it sent as ?", [](auto& d) { return d.set_name(3, "A\u2014B"); },
     "10 02 00 01 0A 3D 03 41 3F 42 00 00 00 00 00 10 03 08",
     [](const LiveState& s) { return s.inputs[3].name == "A\u2014B"; }},
    {"preset name", [](auto& d) { return d.set_preset_name("Show A"); },
     "10 02 00 01 0F 26 53 68 6F 77 20 41 20 20 20 20 20 20 20 20 10 03 6B", nullptr},
    {"store 5 without name", [](auto& d) { return d.store_preset(5); },
     "10 02 00 01 02 21 05 10 03 26", [](const LiveState& s) { return s.preset == 5; }},
    {"aes", [](auto& d) { return d.set_aes(true, true); }, "10 02 00 01 03 4D 01 01 10 03 4E",
     nullptr},
    {"eq", [](auto& d) { return d.set_eq(4, 2, -3.0, 1000, 0.7, 0, false); },
     "10 02 00 01 0A 33 04 02 5A 00 AA 00 07 00 00 10 03 C8", nullptr},
    {"gate", [](auto& d) { return d.set_gate(0, 10, 100, 50, -60); },
     "10 02 00 01 0A 3E 00 09 00 63 00 31 00 3C 00 10 03 53", nullptr},
    {"compressor", [](auto& d) { return d.set_compressor(1, 9, 5, 200, -20, 3, 0); },
     "10 02 00 01 10 30 01 09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00 10 03 ED", nullptr},
    {"hpf", [](auto& d) { return d.set_hpf(4, 100, 10); },
     "10 02 00 01 06 32 04 46 00 0A 0A 10 03 76", nullptr},
    {"lpf", [](auto& d) { return d.set_lpf(4, 20000, 0); },
     "10 02 00 01 06 31 04 2C 01 00 0A 10 03 14", nullptr},
    {"limiter with defaults", [](auto& d) { return d.set_limiter(7, 0.0, 1, 100); },
     "10 02 00 01 0C 3F 07 0F 00 00 00 63 00 00 00 B4 00 10 03 EC", nullptr},
    {"matrix level", [](auto& d) { return d.set_matrix_level(0, 1, -6.0); },
     "10 02 00 01 05 41 04 01 DC 00 10 03 9D", nullptr},
    {"generator", [](auto& d) { return d.set_generator(3, 17); },
     "10 02 00 01 03 39 03 11 10 03 28", nullptr},
    {"io mode", [](auto& d) { return d.set_io_mode(0, 1); }, "10 02 00 01 03 4D 00 01 10 03 4F",
     nullptr},
    {"link", [](auto& d) { return d.set_link(4, 3); }, "10 02 00 01 03 3B 04 03 10 03 3F", nullptr},
    {"eq bypass", [](auto& d) { return d.set_eq_bypass(8, true); },
     "10 02 00 01 03 3C 08 01 10 03 36", nullptr},
    {"recall 3", [](auto& d) { return d.recall_preset(3); }, "10 02 00 01 02 20 03 10 03 21",
     [](const LiveState& s) { return s.preset == 3; }},
};

TEST_F(Control, WorkedFramesOnTheWireAndInLiveState) {
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.what);
        // Frames of the previous row would otherwise count towards the single frame expected
        // below.
        sim_->clear_frames();
        ASSERT_TRUE(row.command(*dsp_));
        auto frames = wait_frames(1);
        ASSERT_EQ(frames.size(), 1u);
        if (row.frame) {
            EXPECT_EQ(frames[0], hex_bytes(row.frame));
        }
        if (row.state_check) {
            EXPECT_TRUE(row.state_check(dsp_->state()));
        }
    }
}

// A gain or delay shows as asked for (not clamped) while the unit holds what was sent for it;
// a linked partner's edit, which the unit applies to the whole group, and a read of the unit
// show the unit's value instead.
TEST_F(Control, AskedValuesShowUntilTheUnitsValueMovesOrIsRead) {
    ASSERT_TRUE(dsp_->set_link(0, 0b11));  // inputs 1 and 2 linked
    // Input 1 asks for 20 dB, beyond what the unit takes. Its own entry shows 20, but input 2
    // asked for nothing and shows the 12 dB that the link gave it.
    ASSERT_TRUE(dsp_->set_gain(0, 20.0));
    ASSERT_TRUE(dsp_->set_delay(1, 700));
    LiveState s = dsp_->state();
    EXPECT_EQ(s.inputs[0].gain, 20.0);
    EXPECT_EQ(s.inputs[1].gain, 12.0) << "the partner shows what the unit took";
    EXPECT_EQ(s.inputs[1].delay, 700.0);
    // 1664 samples / 96 per ms = 17.333, shown with two decimals.
    EXPECT_EQ(s.inputs[0].delay, 17.33) << "the partner's delay, 1664 samples";

    // The link carries this to input 1 as well. The unit then no longer holds the word sent for 20
    // dB, so the asked value gives way to -7.5.
    ASSERT_TRUE(dsp_->set_gain(1, -7.5));
    s = dsp_->state();
    EXPECT_EQ(s.inputs[0].gain, -7.5) << "the partner's edit moved it";
    EXPECT_EQ(s.inputs[1].delay, 700.0) << "untouched by a gain";

    // Asks beyond the range again, so that the read below has an asked gain as well as an asked
    // delay to replace.
    ASSERT_TRUE(dsp_->set_gain(0, 20.0));
    // One link, three gains and one delay have been sent since the log was cleared. The emulator
    // must have taken all five before its memory is read back.
    wait_frames(5);
    ASSERT_TRUE(dsp_->refresh_state());
    s = dsp_->state();
    EXPECT_EQ(s.inputs[0].gain, 12.0);
    EXPECT_EQ(s.inputs[1].delay, 17.33);

    // Unlinking comes first, so that each of the following resets reaches its own channel alone.
    ASSERT_TRUE(dsp_->set_link(0, 0b01));  // as the suite found it
    ASSERT_TRUE(dsp_->set_gain(0, 0.0));
    ASSERT_TRUE(dsp_->set_gain(1, 0.0));
    ASSERT_TRUE(dsp_->set_delay(0, 0.0));
    ASSERT_TRUE(dsp_->set_delay(1, 0.0));
}

TEST_F(Control, StoreWithANameSendsItFirstAndUpdatesTheSlotsName) {
    // The list covers slots 1 to 19, with slot n at index n - 1; slot 20 can be stored but has no
    // name here.
    ASSERT_EQ(dsp_->state().preset_names.size(), 19u);
    ASSERT_TRUE(dsp_->store_preset(5, std::string("  Live ")));
    auto frames = wait_frames(2);
    ASSERT_EQ(frames.size(), 2u);
    // The name goes out with its leading spaces, padded with spaces to 14 bytes; the slot's entry
    // in the live state is the trimmed "Live".
    EXPECT_EQ(frames[0],
              build_packet(0x26, hex_bytes("20 20 4C 69 76 65 20 20 20 20 20 20 20 20")));
    EXPECT_EQ(frames[1], hex_bytes("10 02 00 01 02 21 05 10 03 26"));
    const auto log = sim_->frames();
    // The gap is measured between arrivals at the emulator, which can lie slightly closer together
    // than the sends, hence nine tenths of the pause.
    EXPECT_GE(log[1].at - log[0].at,
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  dsp_->timing().store_pause * 0.9));
    LiveState s = dsp_->state();
    EXPECT_EQ(s.preset, 5);
    EXPECT_EQ(s.preset_names[4], "Live");

    // Blank names send the store alone; slot 20 has no entry to update.
    sim_->clear_frames();
    const auto names_before = dsp_->state().preset_names;
    // A name of nothing but white space counts as no name: no name frame goes out and slot 6 keeps
    // its entry.
    ASSERT_TRUE(dsp_->store_preset(6, std::string(" \t ")));
    ASSERT_TRUE(dsp_->store_preset(20, std::string("Twenty")));
    frames = wait_frames(3);
    // One frame for slot 6, then two for slot 20: the name and the store. Byte 5 of a frame, after
    // the four fixed bytes and the length, is the command code.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], build_packet(0x21, {6}));
    EXPECT_EQ(frames[1][5], 0x26);
    EXPECT_EQ(frames[2], build_packet(0x21, {20}));
    EXPECT_EQ(dsp_->state().preset_names, names_before);
    EXPECT_EQ(dsp_->state().preset, 20);
}

TEST_F(Control, UnframableValuesFailBeforeAnythingIsSent) {
    const LiveState before = dsp_->state();
    const std::function<void()> refused[] = {
        [] { dsp_->set_gain(12, 0.0); },  // no such channel
        [] { dsp_->set_mute(-1, true); },
        [] { dsp_->set_name(255, "X"); },
        [] { dsp_->set_matrix(8, 1); },                    // outputs are 0-7
        [] { dsp_->set_eq(0, 8, 0, 1000, 1, 0, false); },  // inputs have bands 0-7
        [] { dsp_->set_matrix_level(0, 4, 0.0); },         // inputs are 0-3
        [] { dsp_->recall_preset(256); },
        [] { dsp_->store_preset(256, std::string("Name")); },  // not even the name goes out
        [] { dsp_->set_gain(0, std::nan("")); },
    };
    // Bad arguments throw, unlike a missing connection, which makes a command return false.
    for (const auto& call : refused) EXPECT_THROW(call(), ProtocolError);
    EXPECT_EQ(dsp_->state(), before);
    // Nothing went before the marker, a command sent after them all.
    ASSERT_TRUE(dsp_->set_gain(3, 0.0));
    // Frames on one connection arrive in order, so anything sent by the refused calls would stand
    // in the log ahead of the marker. Its arrival makes an exact comparison possible without
    // waiting out a timeout.
    ASSERT_TRUE(eventually([&] { return !received(*sim_).empty(); }));
    EXPECT_EQ(received(*sim_), (std::vector<Bytes>{build_packet(0x34, {3, 0x18, 0x01})}));
}

TEST(ControlUnconnected, EveryCommandFailsAndChangesNothing) {
    LogCapture logs;
    // No connect is called, so every command below meets a session without a link. Their arguments
    // are all valid, otherwise they would throw instead of returning false.
    auto dsp = make_session(unused_port());
    const auto before = dsp->state();
    EXPECT_FALSE(dsp->set_gain(0, -6));
    EXPECT_FALSE(dsp->set_mute(4, true));
    EXPECT_FALSE(dsp->set_phase(0, true));
    EXPECT_FALSE(dsp->set_delay(0, 1));
    EXPECT_FALSE(dsp->set_matrix(0, 15));
    EXPECT_FALSE(dsp->set_name(0, "X"));
    EXPECT_FALSE(dsp->recall_preset(3));
    EXPECT_FALSE(dsp->store_preset(5, std::string("Live")));
    EXPECT_FALSE(dsp->set_eq(4, 8, 0, 1000, 1, 0, false));
    EXPECT_FALSE(dsp->set_link(4, 3));
    EXPECT_EQ(dsp->state(), before);
    // The command is logged with its finished packet even though it cannot go out; only a "SENT"
    // line tells that a frame was really written.
    EXPECT_EQ(logs.count("MUTE  ch=4 muted=True  packet=10020001033504011003"
                         "33  connected=False"),
              1);
    EXPECT_EQ(logs.count_prefix("SENT"), 0);
}

// The command path on a unit in memory: the frame reaches the unit, the image and the live
// state follow it; a unit gone away fails the command, which then changes nothing.
TEST(ControlInMemory, CommandsReachTheUnitAndTheMirrorUntilItGoes) {
    MemoryUnit unit(zero_block_reply);
    auto dsp = make_session(unit.connector());
    ASSERT_TRUE(dsp->connect());
    auto peer = unit.last();
    // Connecting has already sent frames to this peer. Their number is the index of the first
    // command's frame and the base for the counts below.
    const std::size_t handshake = peer->frames().size();

    LogCapture logs;
    ASSERT_TRUE(dsp->set_gain(0, -6.0));
    ASSERT_TRUE(dsp->set_mute(4, true));
    const auto frames = peer->frames();
    ASSERT_EQ(frames.size(), handshake + 2);
    EXPECT_EQ(frames[handshake], build_packet(0x34, {0, 0xDC, 0x00}));
    EXPECT_EQ(logs.count("SENT  " + hex(frames[handshake])), 1);
    EXPECT_EQ(dsp->state().inputs[0].gain, -6.0);
    EXPECT_TRUE(dsp->state().outputs[0].mute);
    EXPECT_EQ(test::live_page(*dsp)["inputs"][0]["gain"], -6.0);

    // From here the unit is gone, but the session learns of it only when the next send fails.
    peer->close();
    const auto before = dsp->state_version();
    const double gain = dsp->state().inputs[1].gain;
    // This failed send is what marks the session unconnected and drops its socket; input 2 keeps
    // the gain it had.
    EXPECT_FALSE(dsp->set_gain(1, -3.0));
    EXPECT_EQ(logs.count("Send failed: Broken pipe"), 1);
    EXPECT_FALSE(dsp->connected());
    EXPECT_FALSE(dsp->state().connected);
    EXPECT_EQ(dsp->state().inputs[1].gain, gain);
    EXPECT_EQ(dsp->socket(), nullptr);
    EXPECT_GT(dsp->state_version(), before);  // the connected flag changed, nothing else
    // With the link already known to be gone, nothing is written, so no second "Send failed" line
    // appears.
    EXPECT_FALSE(dsp->set_gain(1, -3.0));
    EXPECT_EQ(logs.count_prefix("Send failed"), 1);
    EXPECT_EQ(peer->frames().size(), handshake + 2);
}

}  // namespace
}  // namespace d73::test
