// What was sent, remembered bit by bit: which bits a frame sets, how a read differs from
// it, and how listed differences go when sent again or dismissed.

#include <gtest/gtest.h>

#include "protocol/commands.hpp"
#include "prs/fields.hpp"
#include "session/expected.hpp"

namespace d73 {
namespace {

using namespace field;

std::vector<std::pair<std::size_t, int>> set_bits(const StateImage& touched) {
    std::vector<std::pair<std::size_t, int>> out;
    for (std::size_t k = 0; k < touched.size(); ++k)
        if (touched[k]) out.emplace_back(k, touched[k]);
    return out;
}

TEST(Expected, AFrameTouchesExactlyTheBitsItSets) {
    StateImage image{};
    // Inputs 1 and 2 linked: an edit of input 1 reaches both.
    image[IN_LINK.of(0)] = 3;
    image[IN_LINK.of(1)] = 0;
    image[IN_LINK.of(2)] = 4;
    const struct {
        const char* what;
        Bytes frame;
        std::vector<std::pair<std::size_t, int>> bits;
    } rows[] = {
        {"mute of input 3", frames::set_mute(2, true), {{IN_MUTE.at, 0x04}}},
        {"unmute, already clear", frames::set_mute(2, false), {{IN_MUTE.at, 0x04}}},
        {"gain of a linked pair",
         frames::set_gain(0, -6),
         {{IN_GAIN.of(0), 0xFF},
          {IN_GAIN.of(0) + 1, 0xFF},
          {IN_GAIN.of(1), 0xFF},
          {IN_GAIN.of(1) + 1, 0xFF}}},
        {"link to the value it holds", frames::set_link(2, 4), {{IN_LINK.of(2), 0xFF}}},
        {"routing of output 2", frames::set_matrix(1, 5), {{OUT_ROUTING.of(1), 0xFF}}},
        {"generator: not in the memory", frames::set_generator(1, 0), {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(set_bits(touched_bits(image, ByteView(r.frame.data(), r.frame.size()))), r.bits);
    }
}

TEST(Expected, ReadsAreComparedOnlyWhereSomethingWasSent) {
    ExpectedValues expected;
    StateImage unit{};
    const auto record = [&](const Bytes& f) {
        return expected.record(ByteView(f.data(), f.size()), unit);
    };
    EXPECT_EQ(record(frames::set_gain(1, -6)),
              (std::set<int>{static_cast<int>(IN_GAIN.of(1) / STATE_BLOCK_LEN)}));
    record(frames::set_mute(5, true));
    record(frames::set_gain(2, -3));
    // The unit took the third frame only; what else it holds was never sent and is not compared.
    const auto s = expected.snapshot(expected.seq());
    StateImage held = unit;
    held[500] = 0x55;
    held[IN_GAIN.of(2)] = s.values[IN_GAIN.of(2)];
    held[IN_GAIN.of(2) + 1] = s.values[IN_GAIN.of(2) + 1];
    const auto diffs = expected_differences(held, s.values, s.sent);
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0].what, "Input 2: Gain");
    EXPECT_EQ(diffs[1].what, "Output 2: Mute");
    EXPECT_EQ(diffs[1].a, Shown(false));
    EXPECT_EQ(diffs[1].b, Shown(true));
    expected.list(diffs);
    // Sending one again takes it off the list; the frames to resend are the last ones.
    ASSERT_EQ(expected.frames_for_listed().size(), 2u);
    EXPECT_EQ(expected.frames_for_listed()[0], frames::set_gain(1, -6));
    record(frames::set_gain(1, -5));
    ASSERT_EQ(expected.listed().size(), 1u);
    EXPECT_EQ(expected.listed()[0].what, "Output 2: Mute");
    EXPECT_EQ(expected.frames_for_listed(), std::vector<Bytes>{frames::set_mute(5, true)});
    // Dismissed: the unit's value is accepted until the parameter is sent again.
    EXPECT_EQ(expected.dismiss(std::string("Output 2: Mute")), 1u);
    const auto later = expected.snapshot(expected.seq());
    EXPECT_EQ(later.sent[OUT_MUTE.at] & 0x02, 0);
    // A recall replaces the whole memory: nothing is expected any more.
    record(frames::recall_preset(3));
    const auto cleared = expected.snapshot(expected.seq());
    EXPECT_TRUE(std::all_of(cleared.sent.begin(), cleared.sent.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

// A listed difference is the parameter's, not its label's: the label names the channel, which
// a rename changes between two reads.
TEST(Expected, AParameterIsListedOnceWhateverItsChannelIsCalled) {
    ExpectedValues expected;
    StateImage unit{};
    const Bytes gain = frames::set_gain(1, -6);
    expected.record(ByteView(gain.data(), gain.size()), unit);
    const auto s = expected.snapshot(expected.seq());
    const auto first = expected_differences(unit, s.values, s.sent);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].path, "in/2/gain");
    expected.list(first);
    std::copy_n("Vox", 3, unit.begin() + static_cast<std::ptrdiff_t>(IN_NAME.of(1)));
    const auto renamed = expected_differences(unit, s.values, s.sent);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].what, "Input 2 (Vox): Gain");
    expected.list(renamed);
    ASSERT_EQ(expected.listed().size(), 1u);
    EXPECT_EQ(expected.listed()[0].what, "Input 2 (Vox): Gain");
    EXPECT_EQ(expected.dismiss(std::string("in/2/gain")), 1u);
    EXPECT_TRUE(expected.listed().empty());
}

TEST(Expected, FramesAfterAReadBeganAreLeftOut) {
    ExpectedValues expected;
    const StateImage unit{};
    const Bytes gain = frames::set_gain(0, -6);
    const std::uint64_t since = expected.seq();
    expected.record(ByteView(gain.data(), gain.size()), unit);
    const auto s = expected.snapshot(since);
    EXPECT_EQ(s.sent[IN_GAIN.of(0)], 0);
    EXPECT_TRUE(expected_differences(unit, s.values, s.sent).empty());
}

}  // namespace
}  // namespace d73
