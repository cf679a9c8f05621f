// Groups across units, with no unit at all: every member lives in the show's settings, so a
// trim, a mute or a polarity changes those and sends nothing; mute all claims nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "prs/fields.hpp"
#include "prs/file_bytes.hpp"
#include "prs/preset.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_writer.hpp"
#include "rig/groups.hpp"
#include "rig/mute_all.hpp"

namespace d73::rig {
namespace {

// Outputs count from 0 here, so index 6 is Out 7 and index 7 is Out 8. The rest of the settings is
// whatever the base file in resources holds, and the tests below lean on that, for instance on its
// having nothing muted.
Bytes with_gains(double out7_db, double out8_db) {
    PrsFile prs = PrsFile::from_bytes(
        read_file_bytes(std::filesystem::path(D73_SOURCE_DIR) / "resources" / "00_base.prs"));
    prs.set_gain(true, 6, out7_db);
    prs.set_gain(true, 7, out8_db);
    return prs.buf;
}

// Settings are kept as the whole file's bytes, while decode_preset takes the preset image, so the
// view starts IMAGE_SHIFT bytes in.
Preset preset_of(const ShowUnit& unit) {
    return decode_preset(ByteView(unit.settings.data(), unit.settings.size()).subspan(IMAGE_SHIFT));
}

// Group members name channels 0-11, inputs first: channel 10 is outputs[6], shown as Out 7, and
// channel 11 is outputs[7]. The two extreme gains, +10 and -59 dB, each sit close to one end of
// the range so that a small trim runs into it. Only the second unit has an address, which decides
// the cause that mute all reports.
Show subs_show() {
    Show show;
    show.units.push_back({"u1", "Sub L", "subs", std::nullopt, with_gains(10.0, 0.0)});
    show.units.push_back({"u2", "Sub R", "subs", "127.0.1.2", with_gains(-59.0, -3.0)});
    show.groups.push_back({"Subs", {{"u1", 10}, {"u1", 11}, {"u2", 10}, {"u2", 11}}});
    return show;
}

// The null last field stands for no connection, even for the unit that has an address. Order
// follows the show's units.
std::vector<RigUnit> offline(const Show& show) {
    std::vector<RigUnit> units;
    for (const auto& u : show.units) units.push_back({u.id, u.name, u.role, u.address, nullptr});
    return units;
}

TEST(Groups, TrimMovesEveryMemberInTheShowAndNamesTheClamped) {
    const Show show = subs_show();
    const struct {
        double db;
        double gains[4];  // Sub L Out 7, Out 8, Sub R Out 7, Out 8
        std::vector<std::string> clamped;
    } rows[] = {
        {+6.0, {12.0, 6.0, -53.0, 3.0}, {"Sub L Out 7 +12.0 dB"}},
        {-3.0, {7.0, -3.0, -60.0, -6.0}, {"Sub R Out 7 -60.0 dB"}},
        {0.0, {10.0, 0.0, -59.0, -3.0}, {}},
    };
    // With +6 dB, Sub L Out 7 would reach 10 + 6 = 16 and stops at +12, while the other three move
    // by the full 6. With -3 dB, Sub R Out 7 would reach -62 and stops at -60. A clamped member
    // does not hold the others back, so the balance inside the group can change. A trim of 0 still
    // counts four members and returns a show.
    for (const auto& row : rows) {
        const auto out =
            change_members(show, show.groups[0], offline(show), {GroupAction::trim, row.db, false});
        EXPECT_EQ(out.changed, 0) << "nothing is sent";
        EXPECT_EQ(out.in_show, 4);
        EXPECT_TRUE(out.failed.empty());
        std::vector<std::string> clamped;
        for (const auto& c : out.clamped)
            clamped.push_back(c.unit + " " + c.channel + " " + c.note);
        EXPECT_EQ(clamped, row.clamped) << row.db;
        // Fatal on failure, since the lines below dereference the result.
        ASSERT_TRUE(out.show);
        const Preset l = preset_of(out.show->units[0]), r = preset_of(out.show->units[1]);
        EXPECT_DOUBLE_EQ(gain_db_of(l.outputs[6].gain), row.gains[0]) << row.db;
        EXPECT_DOUBLE_EQ(gain_db_of(l.outputs[7].gain), row.gains[1]) << row.db;
        EXPECT_DOUBLE_EQ(gain_db_of(r.outputs[6].gain), row.gains[2]) << row.db;
        EXPECT_DOUBLE_EQ(gain_db_of(r.outputs[7].gain), row.gains[3]) << row.db;
        // Nothing else in the settings moved.
        EXPECT_EQ(preset_of(out.show->units[0]).inputs, preset_of(show.units[0]).inputs);
    }
}

// Both actions start from the same unchanged show, so the second result carries no mutes from the
// first.
TEST(Groups, MuteAndPolarityInTheShowTouchOnlyTheMembers) {
    const Show show = subs_show();
    const auto muted =
        change_members(show, show.groups[0], offline(show), {GroupAction::mute, 0.0, true});
    ASSERT_TRUE(muted.show);
    // One bit per output, lowest bit first: bits 6 and 7 are Out 7 and Out 8. The exact match also
    // proves the other six stay unmuted.
    EXPECT_EQ(preset_of(muted.show->units[0]).out_mute, 0b1100'0000);
    EXPECT_EQ(preset_of(muted.show->units[0]).in_mute, 0);
    const auto inverted =
        change_members(show, show.groups[0], offline(show), {GroupAction::polarity, 0.0, true});
    ASSERT_TRUE(inverted.show);
    const Preset p = preset_of(inverted.show->units[1]);
    EXPECT_EQ(p.outputs[6].polarity, 1);
    EXPECT_EQ(p.outputs[5].polarity, 0);
}

TEST(Groups, ListChangesAreChecked) {
    const Show show = subs_show();
    EXPECT_THROW(add_group(show, {"Subs", {}}), ShowError) << "a name taken";
    EXPECT_THROW(add_group(show, {"Fills", {{"u9", 4}}}), ShowError) << "no such unit";
    EXPECT_THROW(add_group(show, {"", {}}), ShowError);
    // Each list change returns a new show and leaves its argument as it was, which is why the
    // calls below can all start from the same two groups.
    const Show more = add_group(show, {"Fills", {{"u1", 4}}});
    EXPECT_EQ(more.groups.size(), 2u);
    EXPECT_EQ(change_group(more, "Fills", {"Front fills", {{"u2", 5}}}).groups[1].name,
              "Front fills");
    EXPECT_THROW(change_group(more, "Delays", {"Delays", {}}), ShowError);
    EXPECT_EQ(remove_group(more, "Subs").groups.size(), 1u);
    EXPECT_THROW(remove_group(more, "Delays"), ShowError);
}

TEST(MuteAll, ClaimsNothingOfUnitsItCannotReach) {
    const Show show = subs_show();
    const auto out = set_all_outputs(offline(show), true);
    EXPECT_EQ(out.done, 0);
    EXPECT_EQ(out.already, 0);
    EXPECT_TRUE(out.changed.empty());
    // No address gives the offline cause; an address without a connection gives the other.
    // Failures come in unit order.
    EXPECT_EQ(out.failed,
              (std::vector<MuteFailure>{{"Sub L", OFFLINE_CAUSE}, {"Sub R", NOT_CONNECTED_CAUSE}}));
}

}  // namespace
}  // namespace d73::rig
