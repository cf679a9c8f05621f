/*
 * Exercises the /api/channel_apply route end to end: settings are posted as JSON, the command
 * frames reaching a simulated unit are recorded, and the resulting state is read back through
 * /api/refresh and /api/livestate. The tests share one Stack, and just the recorded frames are
 * cleared between them, so settings changed by one test remain for the next. Each test therefore
 * starts from the live state it reads. Channels are numbered with inputs first: 0 to 3 are inputs
 * and 4 to 11 are outputs, so channel 6 is outputs[2].
 */
#include <gtest/gtest.h>

#include <chrono>

#include "server_fixture.hpp"

namespace d73::test {
namespace {

class ChannelApply : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stack_ = new Stack(true); }
    static void TearDownTestSuite() { delete stack_; }
    void SetUp() override { stack_->sim().clear_frames(); }

    // The refresh has to come first, so that the state returned is what the unit reports. EXPECT
    // is used because ASSERT cannot appear in a function that returns a value.
    static ojson live_after_refresh() {
        EXPECT_EQ(stack_->post_ok("/api/refresh", json())["ok"], true);
        return stack_->get_ok("/api/livestate");
    }

    // A pointer, so that the stack is built in SetUpTestSuite and not during static
    // initialisation.
    static Stack* stack_;
};
Stack* ChannelApply::stack_ = nullptr;

// Copying output 1 to outputs 3 and 4: afterwards the unit holds the same groups there,
// and nothing outside the chosen groups changed.
TEST_F(ChannelApply, CopiedGroupsReadBackAsTheSource) {
    ojson source = stack_->get_ok("/api/livestate")["outputs"][0];
    source["gain"] = -6.0;
    source["delay"] = 2.5;
    // Each band gets its own frequency, gain and type, so bands that are swapped or written twice
    // show up in the comparison.
    for (std::size_t b = 0; b < 9; ++b)
        source["eq"][b] = {{"f", 100.0 * static_cast<double>(b + 1)},
                           {"g", -3.0 + static_cast<double>(b)},
                           {"q", 1.5},
                           {"t", static_cast<int>(b)},
                           {"bypass", b % 2 == 1}};
    source["limiter"] = {
        {"threshold", -3.0}, {"attack", 5.0}, {"release", 200.0}, {"ratio", 15}, {"knee", 2}};
    source["xover"] = {{"hp", {{"on", true}, {"f", 80.0}, {"type", 3}}},
                       {"lp", {{"on", false}, {"f", 16000.0}, {"type", 9}}}};
    const json all = {"gain_delay", "eq", "dynamics", "crossover"};
    // 14 commands: two for gain and delay, nine EQ bands, one limiter and two crossover sides.
    // Channel 4 is output 0, the source itself.
    ASSERT_EQ(stack_->post_ok("/api/channel_apply",
                              {{"channel", 4}, {"groups", all}, {"settings", source}}),
              ojson({{"ok", true}, {"sent", 14}}));
    const ojson before = live_after_refresh();
    // Requested values may fall between the steps the unit can store. Copying and comparing the
    // values read back makes exact equality a fair check.
    const ojson held = before["outputs"][0];  // on the unit's grid now

    // Drops the frames of the first apply, so that the count below covers just the two copies.
    stack_->sim().clear_frames();
    const auto start = std::chrono::steady_clock::now();
    for (long long target : {6, 7})
        EXPECT_EQ(stack_->post_ok("/api/channel_apply",
                                  {{"channel", target}, {"groups", all}, {"settings", held}}),
                  ojson({{"ok", true}, {"sent", 14}}));
    const double pause = stack_->ctx().pacing.eq_all_pause.count();
    // A lower bound on the time for both requests, 15 pauses each. With no upper bound, a slow
    // machine cannot fail it.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              2 * 15 * pause);
    const auto frames = sent_before_marker(*stack_);
    ASSERT_EQ(frames.size(), 28u);
    // Command codes in sending order for one channel: gain and delay, nine times 0x33 for the EQ
    // bands, 0x3F for the limiter, then the crossover pair.
    const std::uint8_t order[] = {0x34, 0x38, 0x33, 0x33, 0x33, 0x33, 0x33,
                                  0x33, 0x33, 0x33, 0x33, 0x3F, 0x32, 0x31};
    // Byte 5 of a frame is the command and byte 6 the channel. Frames 0 to 13 belong to channel 6
    // and 14 to 27 to channel 7, so the two copies must not interleave.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i][5], order[i % 14]) << i;
        EXPECT_EQ(frames[i][6], i < 14 ? 6 : 7) << i;
    }

    const ojson after = live_after_refresh();
    for (std::size_t out : {2, 3}) {
        const auto& copy = after["outputs"][out];
        for (const char* key : {"gain", "delay", "eq", "limiter", "xover"})
            EXPECT_EQ(copy[key], held[key]) << out << " " << key;
        // These keys belong to none of the groups, so they are compared with the target's own
        // earlier values, not with the source.
        for (const char* key : {"name", "muted", "polarity", "matrix", "link_mask"})
            EXPECT_EQ(copy[key], before["outputs"][out][key]) << out << " " << key;
    }
    // Receiving must be running again once the request is over.
    EXPECT_FALSE(stack_->dsp().rx_paused());
}

// Only the chosen groups go out: an input's dynamics are its gate and compressor.
TEST_F(ChannelApply, OnlyTheChosenGroups) {
    ojson source = stack_->get_ok("/api/livestate")["inputs"][0];
    source["gate"] = {{"threshold", -60.0}, {"attack", 10.0}, {"hold", 50.0}, {"release", 100.0}};
    source["comp"] = {{"threshold", -20.0}, {"ratio", 9}, {"attack", 5.0},
                      {"release", 200.0},   {"knee", 3},  {"type", 0}};
    EXPECT_EQ(stack_->post_ok("/api/channel_apply",
                              {{"channel", 1}, {"groups", {"dynamics"}}, {"settings", source}}),
              ojson({{"ok", true}, {"sent", 2}}));
    // After the channel byte come little-endian u16 values. Times go out less 1, so the gate's 10,
    // 100 and 50 ms become 0x09, 0x63 and 0x31, with release ahead of hold. Thresholds are (dB +
    // 90) * 2: -60 dB gives 0x3C and -20 dB gives 0x8C.
    EXPECT_EQ(
        sent_before_marker(*stack_),
        (std::vector<Bytes>{build_packet(0x3E, {1, 0x09, 0x00, 0x63, 0x00, 0x31, 0x00, 0x3C, 0x00}),
                            build_packet(0x30, {1, 0x09, 0x00, 0x04, 0x00, 0xC7, 0x00, 0x03, 0x00,
                                                0x8C, 0x00, 0xAA, 0x00, 0x23, 0x00})}));
    stack_->sim().clear_frames();
    EXPECT_EQ(stack_->post_ok("/api/channel_apply",
                              {{"channel", 2}, {"groups", {"eq"}}, {"settings", source}}),
              ojson({{"ok", true}, {"sent", 8}}));
    // An input has 8 bands where an output has 9. The source still carries the changed gate and
    // compressor, yet no frame for them may appear.
    const auto frames = sent_before_marker(*stack_);
    ASSERT_EQ(frames.size(), 8u);
    for (const auto& f : frames) EXPECT_EQ(f[5], 0x33);
}

// A request that cannot be carried out whole sends nothing at all.
TEST_F(ChannelApply, RefusedBeforeTheFirstCommand) {
    const ojson live = stack_->get_ok("/api/livestate");
    ojson short_eq = live["outputs"][0];
    short_eq["eq"].erase(short_eq["eq"].size() - 1);
    // The fault sits in the last band, behind the gain_delay group and eight good bands. Checking
    // while sending would already have put commands on the wire.
    ojson bad_band = live["outputs"][0];
    bad_band["eq"][8].erase("q");
    // Each body breaks one requirement, and why is a piece of the error text that must name it.
    // The fifth row gives an input's settings to an output, so the limiter is absent.
    const struct {
        json body;
        const char* why;
    } rows[] = {
        {{{"channel", 0}, {"groups", {"crossover"}}, {"settings", live["inputs"][0]}},
         "input has no crossover"},
        {{{"channel", 4}, {"groups", {"routing"}}, {"settings", live["outputs"][0]}},
         "no group 'routing'"},
        {{{"channel", 4}, {"groups", {"gain_delay", "eq"}}, {"settings", bad_band}},
         "missing field 'q'"},
        {{{"channel", 4}, {"groups", {"eq"}}, {"settings", short_eq}}, "a list of 9 bands"},
        {{{"channel", 4}, {"groups", {"dynamics"}}, {"settings", live["inputs"][0]}}, "limiter"},
        {{{"channel", 12}, {"groups", {"eq"}}, {"settings", live["outputs"][0]}}, "no channel 12"},
        {{{"channel", 4}, {"groups", "eq"}, {"settings", live["outputs"][0]}}, "not a list"},
        {{{"channel", 4}, {"groups", {"eq"}}}, "settings"},
    };
    for (const auto& r : rows) {
        const auto res = stack_->post("/api/channel_apply", r.body);
        // The result must hold a response before it is dereferenced below.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 500) << r.why;
        EXPECT_NE(res->body.find(r.why), std::string::npos) << res->body;
    }
    // Checked once after the loop, so a frame sent by any of the rows fails here.
    EXPECT_TRUE(sent_before_marker(*stack_).empty());
    EXPECT_FALSE(stack_->dsp().rx_paused());
}

}  // namespace
}  // namespace d73::test
