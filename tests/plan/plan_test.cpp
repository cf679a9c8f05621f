// A plan made from two sets of settings: what changes, in the page's places and units,
// what is not known, what stays and why, and what has changed on the unit since.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "plan/plan.hpp"
#include "protocol/encodings.hpp"

namespace d73::plan {
namespace {

// The common starting point: inputs at 0 dB, outputs at -3 dB, and each output taking only input
// 0. Gains are set explicitly because a raw 0 stands for -60 dB, not 0 dB. The routing matters to
// the tests of mix levels, where the level of an input that is not taken is treated differently.
Preset base() {
    Preset p;
    for (auto& ch : p.inputs) ch.gain = static_cast<std::uint16_t>(gain_db_to_file(0.0));
    for (auto& ch : p.outputs) {
        ch.gain = static_cast<std::uint16_t>(gain_db_to_file(-3.0));
        ch.routing = 0b0001;
    }
    return p;
}

// The push's pauses.
const Pacing PACING{Seconds{0.03}, Seconds{0.03}, Seconds{0.35}, Seconds{0.28}, Seconds{0.15}};

// Leaves everything but the preset at the defaults of Target, so tests set only the options they
// are about.
Target to(const Preset& p) {
    Target t;
    t.preset = p;
    return t;
}

// Keeps the plan's own order, so comparing the result with a list checks the order of the changes
// as well as their presence.
std::vector<std::string> paths(const UnitPlan& plan) {
    std::vector<std::string> out;
    for (const auto& c : plan.changes) out.push_back(c.path);
    return out;
}

// The pointer looks into plan.changes and is good only while that plan lives, so pass a named
// plan, not a temporary. It is null when the path is not among the changes.
const Change* change_at(const UnitPlan& plan, const std::string& path) {
    const auto it = std::find_if(plan.changes.begin(), plan.changes.end(),
                                 [&](const Change& c) { return c.path == path; });
    return it == plan.changes.end() ? nullptr : &*it;
}

TEST(MakePlan, ChangesInThePagesPlacesAndUnitsWithTheirSend) {
    const Preset now = base();
    Target t;
    t.preset = now;
    // Paths count from 0 and the page's names from 1: this edit is "/outputs/2/gain" and reads
    // "Output 3: Gain" below.
    t.preset.outputs[2].gain = static_cast<std::uint16_t>(gain_db_to_file(-6.0));
    t.preset.out_mute = 1u << 1;
    t.preset.inputs[0].eq[3].gain = static_cast<std::uint16_t>(eq_gain_db_to_file(2.5));
    const UnitPlan plan = make_unit_plan("127.0.0.1", now, all_known(), t, PACING);

    // The changes come inputs first, then outputs by number, whatever order the edits were made
    // in.
    EXPECT_EQ(paths(plan),
              (std::vector<std::string>{"/inputs/0/eq/3", "/outputs/1/muted", "/outputs/2/gain"}));
    const Change* gain = change_at(plan, "/outputs/2/gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->what, "Output 3: Gain");
    EXPECT_EQ(gain->from, Shown(-3.0));
    EXPECT_EQ(gain->to, Shown(-6.0));
    EXPECT_EQ(gain->units, "dB");
    EXPECT_EQ(change_at(plan, "/outputs/1/muted")->to, Shown(true));
    EXPECT_TRUE(plan.kept.empty());
    // One command each, at the push's pacing, then the pause before the links.
    EXPECT_EQ(plan.commands, 3);
    // That is 0.09 s of commands and one pause of 0.35 s, 0.44 s in all. The pause counts although
    // no link changes here.
    EXPECT_NEAR(plan.time.count(), 3 * 0.03 + 0.35, 1e-9);

    // Nothing to change: an empty plan.
    const UnitPlan none = make_unit_plan("127.0.0.1", now, all_known(), to(now), PACING);
    EXPECT_TRUE(none.changes.empty());
    EXPECT_EQ(none.commands, 0);
    // The send leaves out every place but the plan's.
    EXPECT_FALSE(left_out_of_send(none).read("/outputs/2/gain"));
    // The result is asked by path, and true means that the value goes out: the changed gain of
    // output 2 is sent, the unchanged one of output 3 is not.
    EXPECT_TRUE(left_out_of_send(plan).read("/outputs/2/gain"));
    EXPECT_FALSE(left_out_of_send(plan).read("/outputs/3/gain"));
}

// A file's push and a restore send every value, changed or not, as they always have; the
// plan still lists only what changes.
TEST(MakePlan, AWholeSendGoesEverywhereButWhatTheTargetDidNotRead) {
    const Preset now = base();
    Target t = to(now);
    t.preset.outputs[2].gain = static_cast<std::uint16_t>(gain_db_to_file(-6.0));
    t.whole = true;
    // known_from_paths takes the paths that are not known and leaves the rest known. Here the
    // target lacks one EQ band, which even a whole send must skip.
    t.known = known_from_paths({"/inputs/1/eq/3"});
    const UnitPlan plan = make_unit_plan("u", now, all_known(), t, PACING);
    EXPECT_EQ(paths(plan), std::vector<std::string>{"/outputs/2/gain"});
    const Unread out = left_out_of_send(plan);
    EXPECT_TRUE(out.read("/outputs/3/gain")) << "sent though unchanged";
    EXPECT_TRUE(out.read("/outputs/0/link_mask"));
    EXPECT_FALSE(out.read("/inputs/1/eq/3")) << "never read: not sent";
    // The same settings without the whole flag, as a measure for the time: both plans list one
    // change, but the whole send has far more to transmit.
    const UnitPlan changes_only = make_unit_plan("u", now, all_known(), to(t.preset), PACING);
    EXPECT_GT(plan.commands, 200);
    EXPECT_GT(plan.time, changes_only.time);
}

TEST(MakePlan, RaisingLevelsAndMutingFirst) {
    const Preset now = base();
    const auto gain = [](double db) { return static_cast<std::uint16_t>(gain_db_to_file(db)); };
    const struct {
        const char* what;
        std::function<void(Preset&)> edit;
        bool raises;
    } rows[] = {
        {"an output gain up", [&](Preset& p) { p.outputs[1].gain = gain(0.0); }, true},
        {"an output gain down", [&](Preset& p) { p.outputs[1].gain = gain(-9.0); }, false},
        {"an input gain up", [&](Preset& p) { p.inputs[0].gain = gain(3.0); }, true},
        {"a mute", [](Preset& p) { p.out_mute = 1u << 4; }, false},
        {"a name",
         [](Preset& p) {
             p.inputs[0].name = {'V', 'o', 'x'};
         },
         false},
    };
    for (const auto& r : rows) {
        // Each row starts from a target equal to the present settings, so its single edit alone
        // decides the answer.
        Target t = to(now);
        r.edit(t.preset);
        EXPECT_EQ(raises_levels(make_unit_plan("u", now, all_known(), t, PACING)), r.raises)
            << r.what;
    }
    // An unmute raises; so does a gain from a value not known.
    Preset muted = now;
    muted.out_mute = 1u << 4;
    // Output 4 is muted now and open in the target, so clearing its bit counts as raising the
    // level.
    EXPECT_TRUE(raises_levels(make_unit_plan("u", muted, all_known(), to(now), PACING)));
    Target up = to(now);
    up.preset.outputs[1].gain = gain(-9.0);
    // The stored bytes say -3 dB and the target -9 dB, which would be a drop. As the present gain
    // counts as not known, the plan must assume that it could rise.
    EXPECT_TRUE(
        raises_levels(make_unit_plan("u", now, known_from_paths({"/outputs/1/gain"}), up, PACING)));

    // Muted first: the outputs sounding now and after, not one muted now, muted after or
    // whose mute was never read; their mutes go apart from the send, two commands each.
    Target t = to(now);
    t.preset.outputs[1].gain = gain(0.0);
    t.preset.out_mute = 1u << 6;
    t.mute_first = true;
    const UnitPlan plan =
        make_unit_plan("u", muted, known_from_paths({"/outputs/7/muted"}), t, PACING);
    // Of outputs 0 to 7, number 4 is muted now, 6 is muted afterwards and 7 has a mute that was
    // not read. That leaves 0, 1, 2, 3 and 5.
    EXPECT_EQ(plan.held_muted, (std::vector<std::size_t>{0, 1, 2, 3, 5}));
    EXPECT_FALSE(left_out_of_send(plan).read("/outputs/1/muted"));
    Target plain = t;
    plain.mute_first = false;
    // Five outputs are held muted, and two commands for each make the 10 on top of the same plan
    // without muting first.
    EXPECT_EQ(
        plan.commands,
        make_unit_plan("u", muted, known_from_paths({"/outputs/7/muted"}), plain, PACING).commands +
            10);
}

TEST(MakePlan, AValueTheUnitNeverSentIsAChangeFromNotKnownEvenWhenTheBytesAgree) {
    const Preset now = base();
    const KnownBits known = known_from_paths({"/outputs/4/gain", "/inputs/1/muted"});
    // Present and target settings are the same bytes, so the two changes can come only from what
    // is marked as not known.
    const UnitPlan plan = make_unit_plan("u", now, known, to(now), PACING);
    EXPECT_EQ(paths(plan), (std::vector<std::string>{"/inputs/1/muted", "/outputs/4/gain"}));
    // monostate is the empty alternative of Shown. It tells "not known" apart from a real value
    // such as 0 or false.
    for (const auto& c : plan.changes)
        EXPECT_TRUE(std::holds_alternative<std::monostate>(c.from)) << c.path;
    EXPECT_EQ(change_at(plan, "/outputs/4/gain")->to, Shown(-3.0));
}

TEST(MakePlan, WhatTheTargetDoesNotHoldIsKeptWithItsReason) {
    const Preset now = base();
    Target t;
    t.preset = now;
    // Outputs 0 and 1 get the same edit, but only output 0's gain is marked as missing from the
    // target. One therefore becomes a change and the other is kept, with the text of unknown_why
    // as its reason.
    t.preset.outputs[0].gain = static_cast<std::uint16_t>(gain_db_to_file(-10.0));
    t.preset.outputs[1].gain = static_cast<std::uint16_t>(gain_db_to_file(-10.0));
    t.known = known_from_paths({"/outputs/0/gain"});
    t.unknown_why = "not in the backup";
    // A level of an input the output does not take: a file's push does not send it.
    t.preset.outputs[5].mix[2] = static_cast<std::uint16_t>(gain_db_to_file(-20.0));
    // Output 5 takes only input 0, so its level for input 2 is held back and listed under
    // matrix_db, the path for the whole row of levels.
    const UnitPlan file = make_unit_plan("u", now, all_known(), t, PACING);
    EXPECT_EQ(paths(file), std::vector<std::string>{"/outputs/1/gain"});
    ASSERT_EQ(file.kept.size(), 2u);
    EXPECT_EQ(file.kept[0].path, "/outputs/0/gain");
    EXPECT_EQ(file.kept[0].why, "not in the backup");
    EXPECT_EQ(file.kept[1].path, "/outputs/5/matrix_db");
    EXPECT_NE(file.kept[1].why.find("not routed"), std::string::npos);

    // A restore sends every level: four commands for the output's row.
    t.every_mix_level = true;
    const UnitPlan restore = make_unit_plan("u", now, all_known(), t, PACING);
    EXPECT_EQ(paths(restore),
              (std::vector<std::string>{"/outputs/1/gain", "/outputs/5/matrix_db"}));
    // The row is one change in the list but costs four commands, and output 1's gain costs one
    // more, so the count of changes does not give the count of commands.
    EXPECT_EQ(restore.commands, 1 + 4);
}

TEST(MakePlan, ALinkChangeSendsEveryMaskOfItsBlock) {
    const Preset now = base();
    Target t;
    t.preset = now;
    // Only output 0's mask differs, so the list has one entry. The send still carries the masks of
    // all eight outputs, and none of the inputs.
    t.preset.outputs[0].link = 0b11;
    const UnitPlan plan = make_unit_plan("u", now, all_known(), t, PACING);
    EXPECT_EQ(paths(plan), std::vector<std::string>{"/outputs/0/link_mask"});
    EXPECT_EQ(plan.commands, 8);
    // One pause of 0.35 s, eight commands at 0.28 s and a closing 0.15 s make 2.74 s. Link
    // commands are paced by their own, longer interval.
    EXPECT_NEAR(plan.time.count(), 0.35 + 8 * 0.28 + 0.15, 1e-9);
    for (int j = 0; j < 8; ++j)
        EXPECT_TRUE(left_out_of_send(plan).read("/outputs/" + std::to_string(j) + "/link_mask"));
    EXPECT_FALSE(left_out_of_send(plan).read("/inputs/0/link_mask"));
}

TEST(MakePlan, AnUndoLooksOnlyAtThePlacesGiven) {
    Preset now = base();
    now.outputs[2].gain = static_cast<std::uint16_t>(gain_db_to_file(-6.0));
    now.outputs[3].gain = static_cast<std::uint16_t>(gain_db_to_file(-9.0));
    Target back;
    back.preset = base();
    back.known = known_from_paths({"/outputs/3/gain"});
    back.unknown_why = "not known before";
    // The plan that led from the base to the present settings supplies the places to undo: the
    // gains of outputs 2 and 3.
    const UnitPlan changed = make_unit_plan("u", base(), all_known(), to(now), PACING);
    // The optional list must exist before anything is pushed into it, since using -> on an empty
    // optional is undefined.
    back.only.emplace();
    for (const auto& c : changed.changes) back.only->push_back(c.spot);
    const UnitPlan undo = make_unit_plan("u", now, all_known(), back, PACING);
    // Output 2 goes back from -6 dB to -3 dB. Output 3 is among the places too, but its earlier
    // value is not known, so it is kept with that reason instead.
    EXPECT_EQ(paths(undo), std::vector<std::string>{"/outputs/2/gain"});
    EXPECT_EQ(undo.changes[0].to, Shown(-3.0));
    ASSERT_EQ(undo.kept.size(), 1u);
    EXPECT_EQ(undo.kept[0].path, "/outputs/3/gain");
    EXPECT_EQ(undo.kept[0].why, "not known before");
}

TEST(StalePlan, NamesEachValueThatChangedSinceThePlanWasMade) {
    const Preset then = base();
    // The target equals the settings, so the only change planned is input 3's gain, which was not
    // known. The gain and name cases below still make the plan stale: the check covers values
    // beyond the plan's own changes.
    const UnitPlan plan =
        make_unit_plan("127.0.0.1", then, known_from_paths({"/inputs/3/gain"}), to(then), PACING);
    struct Case {
        const char* name;
        Preset now;
        KnownBits known;
        std::vector<std::string> stale;
    };
    // Each case differs from the settings at planning time in one place, so at most one message is
    // expected.
    Preset gain = then;
    gain.outputs[2].gain = static_cast<std::uint16_t>(gain_db_to_file(-6.0));
    Preset unread_then = then;  // what the plan never knew does not make it stale
    unread_then.inputs[3].gain = static_cast<std::uint16_t>(gain_db_to_file(-20.0));
    Preset name = then;
    name.outputs[0].name = {'S', 'u', 'b'};
    // The last case has unchanged bytes, yet it is stale because the delay is not known now: a
    // value that cannot be compared counts against the plan. In the name case the label already
    // shows the new name.
    const Case cases[] = {
        {"unchanged", then, all_known(), {}},
        {"gain",
         gain,
         all_known(),
         {"Output 3: Gain on Unit B is \xE2\x88\x92"
          "6.0 dB now, \xE2\x88\x92"
          "3.0 when the "
          "plan was made"}},
        {"unread then", unread_then, all_known(), {}},
        {"name",
         name,
         all_known(),
         {"Output 1 (Sub): Name on Unit B is 'Sub' now, '' when the plan was made"}},
        {"not read again",
         then,
         known_from_paths({"/outputs/6/delay"}),
         {"/outputs/6/delay on Unit B could not be read again"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stale_changes(plan, "Unit B", c.now, c.known), c.stale);
    }
}

TEST(ValueText, AsTheEngineerReadsIt) {
    using J = Shown;
    // The minus is the sign U+2212, not a hyphen, written as its UTF-8 bytes. The literal is split
    // because a hex escape would otherwise take in the digit 6 that follows.
    EXPECT_EQ(value_text(J(-6.0), "dB"),
              "\xE2\x88\x92"
              "6.0 dB");
    EXPECT_EQ(value_text(J(1000.0), "Hz"), "1000.0 Hz");
    EXPECT_EQ(value_text(J(true), ""), "on");
    EXPECT_EQ(value_text(J(), "dB"), "not known");
    // The type held by Shown decides the form: a whole number prints without decimals, while the
    // double above keeps one, as in "1000.0 Hz".
    EXPECT_EQ(value_text(J(3LL), ""), "3");
}

}  // namespace
}  // namespace d73::plan
