// A channel's chosen kinds copied onto channels of its side: only those channels' values of
// those kinds are planned; bad channels are refused by name.

#include <gtest/gtest.h>

#include <stdexcept>

#include "plan/channel_copy.hpp"
#include "protocol/encodings.hpp"

namespace d73::plan {
namespace {

// No expectation here reads the plan's time, so these pauses only serve as the argument
// make_unit_plan needs.
const Pacing PACING{Seconds{0.03}, Seconds{0.03}, Seconds{0.35}, Seconds{0.28}, Seconds{0.15}};

// A preset holds raw integers in the file form, not decibels, so each level goes through the
// encoder before it is stored.
std::uint16_t gain(double db) {
    return static_cast<std::uint16_t>(gain_db_to_file(db));
}

TEST(ChannelCopy, OnlyTheChosenKindsOfTheChosenChannelsChange) {
    Preset now;
    for (auto& ch : now.outputs) ch.gain = gain(-3.0);
    // The source starts equal to the present settings, so the edits below are the only differences
    // a copy could carry over.
    Preset source = now;
    source.outputs[0].gain = gain(-9.0);
    source.outputs[0].delay = 48;  // delays not chosen: stays
    source.outputs[0].eq[2].gain = static_cast<std::uint16_t>(eq_gain_db_to_file(4.0));
    // Mutes share one word with a bit for each output, so the copy has to move a bit: bit 0 of the
    // source must turn up as bits 2 and 3 of the target.
    source.out_mute = 1u << 0;
    source.outputs[5].gain = gain(-20.0);  // not the channel copied

    const Target t = copy_target(source, "/outputs/0", now, {"/outputs/2", "/outputs/3"},
                                 {Kind::levels, Kind::eq, Kind::mutes}, false);
    const UnitPlan plan = make_unit_plan("127.0.0.2", now, all_known(), t, PACING);
    std::vector<std::string> paths;
    for (const auto& c : plan.changes) paths.push_back(c.path);
    // The order counts too: channel by channel, and within a channel gain, mute, then EQ. Only
    // band 2 is listed because the other bands already agree.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/outputs/2/gain", "/outputs/2/muted", "/outputs/2/eq/2",
                                        "/outputs/3/gain", "/outputs/3/muted", "/outputs/3/eq/2"}));
    EXPECT_TRUE(plan.kept.empty()) << "nothing held back: the kinds were chosen";
}

TEST(ChannelCopy, ChannelsThatAreNoneOrOfTheOtherSideAreRefused) {
    const Preset p;
    // The exact wording is compared, so changing a message means changing its row. The third row
    // is refused only because same_unit is true.
    const struct {
        std::string from;
        std::vector<std::string> to;
        bool same_unit;
        const char* error;
    } rows[] = {
        {"/outputs/8", {"/outputs/1"}, false, "not a channel: \"/outputs/8\" (\"/inputs/0\" ...)"},
        {"/outputs/0", {"/inputs/1"}, false, "/inputs/1 is not of the side of /outputs/0"},
        {"/inputs/1", {"/inputs/1"}, true, "/inputs/1 is the channel copied"},
        {"/inputs/", {"/inputs/1"}, false, "not a channel: \"/inputs/\" (\"/inputs/0\" ...)"},
    };
    for (const auto& r : rows) {
        try {
            // Reaching the next line means that nothing was thrown. An exception of another type
            // passes the handler below and fails the test in GoogleTest itself.
            copy_target(p, r.from, p, r.to, {Kind::levels}, r.same_unit);
            ADD_FAILURE() << r.from << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
        }
    }
    // The same channel on another unit is a copy like any.
    EXPECT_NO_THROW(copy_target(p, "/inputs/1", p, {"/inputs/1"}, {Kind::levels}, false));
}

}  // namespace
}  // namespace d73::plan
