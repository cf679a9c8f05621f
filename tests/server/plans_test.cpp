// Plans through HTTP against the emulator: a restore made as a plan, refused when the unit
// changed since, applied once and read back, undone by its inverse, and a unit lost while
// its plan goes out reported as such.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plan/apply.hpp"
#include "protocol/command_codes.hpp"
#include "protocol/commands.hpp"
#include "protocol/encodings.hpp"
#include "prs/layout.hpp"
#include "prs/prs_writer.hpp"
#include "server/backups.hpp"
#include "server/preset_push.hpp"
#include "server/unit_registry.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

class Plans : public ::testing::Test {
  protected:
    void SetUp() override {
        server::keep_backups(s.dsp(), s.dir().path(), s.dir().path());
        ASSERT_TRUE(s.dsp().connect());
        backup = s.get_ok("/api/backups")["backups"][0]["name"];
        // The unit moves away from its backup: two values to set back.
        ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 5}, {"db", -6}})["ok"], true);
        ASSERT_EQ(s.post_ok("/api/mute", {{"channel", 6}, {"muted", true}})["ok"], true);
    }
    ojson make() {
        const ojson made = s.post_ok("/api/plans/make", {{"backup", backup}});
        EXPECT_EQ(made["ok"], true) << made.dump();
        return made["plan"];
    }
    ojson outputs() { return live_page(s.dsp())["outputs"]; }

    Stack s{false};
    std::string backup;
};

TEST_F(Plans, APlanShowsFromAndToAndIsAppliedOnceThenUndone) {
    const ojson before = outputs();
    const ojson plan = make();
    ASSERT_EQ(plan["units"].size(), 1u);
    const ojson& unit = plan["units"][0];
    EXPECT_EQ(plan["count"], 2);
    EXPECT_EQ(plan["state"], "made");
    EXPECT_EQ(unit["changes"][0]["path"], "/outputs/1/gain");
    EXPECT_EQ(unit["changes"][0]["from"], -6.0);
    EXPECT_EQ(unit["changes"][1]["path"], "/outputs/2/muted");
    EXPECT_EQ(unit["changes"][1]["from"], true);
    // Made, not sent.
    EXPECT_EQ(outputs(), before);

    const std::string id = plan["id"];
    const ojson applied = s.post_ok("/api/plans/apply", {{"id", id}});
    ASSERT_EQ(applied["ok"], true) << applied.dump();
    EXPECT_EQ(applied["units"][0]["result"], "applied") << applied.dump();
    EXPECT_EQ(outputs()[1]["gain"], unit["changes"][0]["to"]);
    EXPECT_EQ(outputs()[2]["muted"], false);

    const auto again = s.post("/api/plans/apply", json{{"id", id}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(json::parse(again->body)["error"], "the plan was applied already");
    const ojson list = s.get_ok("/api/plans")["plans"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(list[0]["units"][0]["result"], "applied");

    // One step back: every value the plan changed returns, by a plan of its own.
    const ojson undo = s.post_ok("/api/plans/undo", {{"id", id}})["plan"];
    EXPECT_EQ(undo["count"], 2);
    EXPECT_EQ(undo["source"], "undo " + id);
    const ojson undone = s.post_ok("/api/plans/apply", {{"id", undo["id"]}});
    EXPECT_EQ(undone["units"][0]["result"], "applied") << undone.dump();
    EXPECT_EQ(outputs(), before);
}

// While a plan goes out, showing it tells each unit's commands sent so far against the
// plan's count; once applied the outcomes tell instead.
TEST_F(Plans, APlanBeingAppliedShowsEachUnitsCommandsSentSoFar) {
    const std::string id = make()["id"];
    const auto kept = s.ctx().plans->find(id);
    ASSERT_FALSE(s.ctx().plans->begin_apply(id));
    const plan::Find find = [&](const std::string&) -> plan::Reach {
        return {&s.dsp(), nullptr, "Unit 1"};
    };
    std::vector<long long> counts;
    std::vector<ojson> shown;
    ojson pushed;
    const plan::Send send = [&](DSPConnection& dsp, const plan::UnitPlan& u) {
        const auto noted = [&](long long sent) {
            counts.push_back(sent);
            s.ctx().plans->note_sent(id, 0, sent);
            shown.push_back(s.post_ok("/api/plans/show", {{"id", id}}));
        };
        const ojson answer =
            server::push_preset(dsp, u.target.preset, s.ctx().pacing, u.unit,
                                server::MixLevels::all, plan::left_out_of_send(u), noted);
        pushed = answer["pushed"];
        return plan::Sent{answer["ok"], answer.value("error", std::string()), pushed, {}};
    };
    const auto result = plan::apply_units(kept->units, find, send);
    const auto* outcomes = std::get_if<std::vector<plan::UnitOutcome>>(&result);
    ASSERT_NE(outcomes, nullptr);
    EXPECT_EQ(outcomes->front().outcome, plan::Outcome::applied);

    // One by one from the first; a block's links counted together once they went.
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 1);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end()) << "told twice";
    long long total = 0;
    for (const auto& [kind, n] : pushed.items()) total += n.get<long long>();
    EXPECT_EQ(counts.back(), total);
    EXPECT_EQ(total, kept->units[0].commands) << "the two values to set back";

    ASSERT_EQ(shown.size(), counts.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const ojson& p = shown[k]["plan"];
        EXPECT_EQ(p["state"], "applying");
        ASSERT_EQ(p["progress"].size(), 1u) << p.dump();
        EXPECT_EQ(p["progress"][0]["unit"], "127.0.0.1");
        EXPECT_EQ(p["progress"][0]["sent"], counts[k]);
        EXPECT_EQ(p["progress"][0]["commands"], kept->units[0].commands);
    }
    s.ctx().plans->finish_apply(id, *outcomes);
    s.ctx().plans->note_sent(id, 0, 1);
    const ojson done = s.post_ok("/api/plans/show", {{"id", id}})["plan"];
    EXPECT_EQ(done["state"], "applied");
    EXPECT_FALSE(done.contains("progress"));
}

// A restore is a plan: the first call shows it and sends nothing, the second sends the whole
// backup as a push always did, once; a push cannot send it, and it is listed to be undone.
TEST_F(Plans, ARestoreIsShownFirstThenSentWholeOnce) {
    s.sim().clear_frames();
    const ojson shown = s.post_ok("/api/backups/restore", {{"name", backup}});
    ASSERT_EQ(shown["ok"], true) << shown.dump();
    EXPECT_FALSE(shown.contains("pushed")) << "shown, not sent";
    const ojson& unit = shown["plan"]["units"][0];
    EXPECT_EQ(shown["plan"]["count"], 2);
    EXPECT_EQ(unit["changes"][0]["path"], "/outputs/1/gain");
    // Every value goes, changed or not: the commands and time are the whole push's.
    EXPECT_GT(unit["commands"], 200) << unit.dump();
    EXPECT_GT(unit["seconds"], 0.0);
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 3}, {"db", -1}})["ok"], true);
    const Bytes marker = frames::set_gain(3, -1.0);
    ASSERT_TRUE(eventually([&] {
        const auto got = received(s.sim());
        return !got.empty() && got.back() == marker;
    }));
    for (const Bytes& f : received(s.sim()))
        if (f[cmd::COMMAND_AT] != cmd::KEEPALIVE) {
            EXPECT_EQ(f, marker) << "the plan sent nothing";
        }
    const std::string id = shown["plan"]["id"];

    const auto wrong = s.post("/api/prs/push", json{{"plan", id}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 409);
    // The edit since is in the plan's baseline no longer: made again, then sent.
    const auto stale = s.post("/api/backups/restore", json{{"plan", id}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 409);
    EXPECT_NE(json::parse(stale->body)["error"].get<std::string>().find("Input 4"),
              std::string::npos)
        << stale->body;

    const std::string fresh = s.post_ok("/api/backups/restore", {{"name", backup}})["plan"]["id"];
    const ojson sent = s.post_ok("/api/backups/restore", {{"plan", fresh}});
    ASSERT_EQ(sent["ok"], true) << sent.dump();
    EXPECT_EQ(sent["pushed"]["mtxlvl"], 32) << "a restore sends every mix level";
    EXPECT_EQ(sent["plan"]["result"], "applied") << sent.dump();
    EXPECT_EQ(outputs()[2]["muted"], false);
    EXPECT_EQ(s.post("/api/backups/restore", json{{"plan", fresh}})->status, 409);
    const ojson list = s.get_ok("/api/plans")["plans"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["source"], "backup " + backup);
}

// A restore that raises a level, muted first: the outputs sounding now and after are muted
// before anything else goes, their mutes stay out of the whole send, and go last.
TEST_F(Plans, MutedFirstTheOutputsAreUnmutedOnlyAfterEverythingElse) {
    const ojson made = s.post_ok("/api/backups/restore", {{"name", backup}, {"mute_first", true}});
    ASSERT_EQ(made["ok"], true) << made.dump();
    const ojson& unit = made["plan"]["units"][0];
    EXPECT_EQ(unit["raises"], true);
    // Out 3 is muted now: not held, and the plan unmutes it as it would unheld.
    EXPECT_EQ(unit["muted_first"],
              ojson({"Out 1", "Out 2", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8"}));
    s.sim().clear_frames();
    const ojson applied = s.post_ok("/api/backups/restore", {{"plan", made["plan"]["id"]}});
    ASSERT_EQ(applied["plan"]["result"], "applied") << applied.dump();

    std::vector<Bytes> control;
    for (const Bytes& f : received(s.sim())) {
        const auto c = f[cmd::COMMAND_AT];
        if (c != cmd::KEEPALIVE && c != cmd::BLOCK_REQUEST && c != cmd::PRESET_NAME_REQUEST &&
            c != cmd::FIXED_REQUEST && c != cmd::READY)
            control.push_back(f);
    }
    const int held[] = {0, 1, 3, 4, 5, 6, 7};
    ASSERT_GT(control.size(), 2 * std::size(held));
    for (std::size_t k = 0; k < std::size(held); ++k) {
        const long long channel = 4 + held[k];
        EXPECT_EQ(control[k], frames::set_mute(channel, true))
            << "muted first: Out " << held[k] + 1;
        EXPECT_EQ(control[control.size() - std::size(held) + k], frames::set_mute(channel, false))
            << "unmuted last: Out " << held[k] + 1;
        for (std::size_t n = std::size(held); n + std::size(held) < control.size(); ++n)
            EXPECT_NE(control[n], frames::set_mute(channel, false)) << "no unmute on the way";
    }
    EXPECT_EQ(outputs()[1]["gain"], unit["changes"][0]["to"]);
    for (const auto& out : outputs()) EXPECT_EQ(out["muted"], false);
}

TEST_F(Plans, APlanIsRefusedWhenTheUnitChangedSinceItWasMade) {
    const ojson plan = make();
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 5}, {"db", -9}})["ok"], true);
    s.sim().clear_frames();
    const auto refused = s.post("/api/plans/apply", json{{"id", plan["id"]}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    const json answer = json::parse(refused->body);
    EXPECT_EQ(answer["stale"], json::array({"Output 2 (OUT 2): Gain on Unit 1 is \xE2\x88\x92"
                                            "9.0 dB now, \xE2\x88\x92"
                                            "6.0 when the plan was made"}));
    EXPECT_EQ(answer["error"], "the plan is stale: " + answer["stale"][0].get<std::string>());
    // Nothing was sent, and the plan stays refused: a new one is made from the unit now.
    const auto frames = sent_before_marker(s);
    for (const auto& f : frames) EXPECT_NE(f[5], 0x34) << "a gain went out";
    const auto again = s.post("/api/plans/apply", json{{"id", plan["id"]}});
    EXPECT_EQ(json::parse(again->body)["error"], "the plan is stale: make it again");
    EXPECT_EQ(make()["units"][0]["changes"][0]["from"], -9.0);
}

TEST_F(Plans, ARecallLeavesAProtectedLimiterAloneAndAProtectedSceneStays) {
    const json limiter = {{"channel", 5}, {"threshold", -6}, {"attack", 5}, {"release", 200}};
    ASSERT_EQ(s.post_ok("/api/limiter", limiter)["ok"], true);
    const ojson stored = s.post_ok("/api/scenes/store", {{"name", "Speech"}});
    ASSERT_EQ(stored["ok"], true) << stored.dump();
    EXPECT_EQ(stored["protected"], json::array({"limiters", "crossovers", "routing", "delays"}));
    EXPECT_EQ(stored["scenes"][0]["name"], "Speech");

    // Away from the scene: a gain and the limiter of output 2.
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 5}, {"db", -20}})["ok"], true);
    json lower = limiter;
    lower["threshold"] = -12;
    ASSERT_EQ(s.post_ok("/api/limiter", lower)["ok"], true);
    const ojson limited = outputs()[1]["limiter"];

    const ojson plan = s.post_ok("/api/scenes/recall", {{"name", "Speech"}});
    ASSERT_EQ(plan["ok"], true) << plan.dump();
    const ojson& unit = plan["plan"]["units"][0];
    EXPECT_EQ(plan["plan"]["source"], "scene Speech");
    ASSERT_EQ(unit["changes"].size(), 1u) << unit.dump();
    EXPECT_EQ(unit["changes"][0]["path"], "/outputs/1/gain");
    EXPECT_EQ(unit["changes"][0]["to"], -6.0);
    EXPECT_EQ(unit["kept"],
              json::array({{{"path", "/outputs/1/limiter"}, {"why", "protected: limiters"}}}));
    const ojson applied = s.post_ok("/api/plans/apply", {{"id", plan["plan"]["id"]}});
    EXPECT_EQ(applied["units"][0]["result"], "applied") << applied.dump();
    EXPECT_EQ(outputs()[1]["gain"], -6.0);
    EXPECT_EQ(outputs()[1]["limiter"], limited);

    // Recalled and as recalled; a protected value changed is no change of the scene, a level
    // in its scope is.
    const auto mark = [&] {
        const ojson scene = s.get_ok("/api/scenes")["scenes"][0];
        EXPECT_EQ(scene["recalled"], true);
        return scene["modified"];
    };
    EXPECT_EQ(mark(), false);
    ASSERT_EQ(s.post_ok("/api/limiter", limiter)["ok"], true);
    EXPECT_EQ(mark(), false);
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 5}, {"db", -7}})["ok"], true);
    EXPECT_EQ(mark(), true);

    // A write-protected scene is neither stored over nor removed; the scenes survive in
    // the data folder.
    ASSERT_EQ(
        s.post_ok("/api/scenes/protect", {{"name", "Speech"}, {"write_protected", true}})["ok"],
        true);
    for (const char* route : {"/api/scenes/store", "/api/scenes/remove"}) {
        const auto refused = s.post(route, json{{"name", "Speech"}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 409) << route;
        EXPECT_EQ(json::parse(refused->body)["error"], "the scene Speech is write-protected");
    }
    EXPECT_EQ(s.get_ok("/api/scenes")["scenes"][0]["write_protected"], true);
    const auto bad = s.post("/api/scenes/store", json{{"name", "x"}, {"scope", {"volume"}}});
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(s.post("/api/scenes/recall", json{{"name", "Nothing"}})->status, 404);
}

TEST_F(Plans, ARampedRecallNeverMovesALevelMoreThanSixDecibelsAFrame) {
    ASSERT_EQ(s.post_ok("/api/scenes/store", {{"name", "Loud"}, {"scope", {"levels"}}})["ok"],
              true);
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 5}, {"db", -40}})["ok"], true);
    const ojson plan =
        s.post_ok("/api/scenes/recall", {{"name", "Loud"}, {"ramp_seconds", 0.3}})["plan"];
    EXPECT_EQ(plan["units"][0]["ramp_seconds"], 0.3);
    EXPECT_EQ(s.post("/api/scenes/recall", json{{"name", "Loud"}, {"ramp_seconds", -1}})->status,
              400);
    s.sim().clear_frames();
    const ojson applied = s.post_ok("/api/plans/apply", {{"id", plan["id"]}});
    EXPECT_EQ(applied["units"][0]["result"], "applied") << applied.dump();
    std::vector<double> levels;
    for (const auto& f : sent_before_marker(s))
        if (f.size() > 8 && f[5] == 0x34 && f[6] == 5)
            levels.push_back(gain_raw_to_db(f[7] | f[8] << 8));
    ASSERT_GE(levels.size(), 6u);  // 34 dB up: at least six steps
    double before = -40.0;
    for (const double v : levels) {
        EXPECT_LE(std::abs(v - before), 6.0) << v;
        before = v;
    }
    EXPECT_EQ(levels.back(), -6.0);
}

// Two units of the list: the request's own and a second emulator at 127.0.0.2.
class PlansOfUnits : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["ok"], true);
        unit2 = s.ctx().units->find("127.0.0.2");
        ASSERT_TRUE(eventually([&] { return unit2->dsp().live_preset().has_value(); }, 60));
    }
    static sim::Options second_unit(int port) {
        sim::Options options;
        options.time_scale = SCALE;
        options.immediate_broadcast = true;
        options.host = "127.0.0.2";
        options.port = port;
        return options;
    }

    Stack s{true, 0, Timing::real().scaled(SCALE), [](server::AppContext& ctx) {
                ctx.units =
                    std::make_shared<server::UnitRegistry>(ctx.dsp.timing(), ctx.address->port());
            }};
    sim::SimServer second{second_unit(s.sim().port())};
    std::shared_ptr<server::Unit> unit2;
};

// A channel copied across units: one plan of both units' channels, the chosen kinds only,
// applied once; the unit copied from is named in the plan's source.
TEST_F(PlansOfUnits, AChannelCopiedAcrossUnitsIsAPlanOfTheChosenKinds) {
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 4}, {"db", -9}})["ok"], true);
    ASSERT_EQ(s.post_ok("/api/delay", {{"channel", 4}, {"ms", 2}})["ok"], true);

    const json copy = {{"from", {{"channel", "/outputs/0"}}},
                       {"to",
                        {{{"channel", "/outputs/1"}},
                         {{"unit", "127.0.0.2"}, {"channel", "/outputs/0"}},
                         {{"unit", "127.0.0.2"}, {"channel", "/outputs/5"}}}},
                       {"kinds", {"levels"}}};
    const ojson made = s.post_ok("/api/plans/make", {{"copy", copy}});
    ASSERT_EQ(made["ok"], true) << made.dump();
    const ojson& units = made["plan"]["units"];
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(made["plan"]["source"], "copy /outputs/0 of Unit 1 (127.0.0.1)");
    std::vector<std::string> paths;
    for (const auto& u : units)
        for (const auto& c : u["changes"])
            paths.push_back(u["unit"].get<std::string>() + c["path"].get<std::string>());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"127.0.0.1/outputs/1/gain", "127.0.0.2/outputs/0/gain",
                                        "127.0.0.2/outputs/5/gain"}))
        << "the delay was not chosen";
    const ojson applied = s.post_ok("/api/plans/apply", {{"id", made["plan"]["id"]}});
    ASSERT_EQ(applied["ok"], true) << applied.dump();
    for (const auto& u : applied["units"]) EXPECT_EQ(u["result"], "applied") << u.dump();
    EXPECT_EQ(live_page(unit2->dsp())["outputs"][5]["gain"], -9.0);
    EXPECT_EQ(live_page(s.dsp())["outputs"][1]["gain"], -9.0);
    EXPECT_EQ(s.post("/api/plans/apply", json{{"id", made["plan"]["id"]}})->status, 409);

    // A copy onto the channel itself, or of a kind that is none, is refused.
    json self = copy;
    self["to"] = {{{"channel", "/outputs/0"}}};
    EXPECT_EQ(s.post("/api/plans/make", json{{"copy", self}})->status, 400);
    json bad = copy;
    bad["kinds"] = {"volume"};
    EXPECT_EQ(s.post("/api/plans/make", json{{"copy", bad}})->status, 400);
}

// Two units pushed one file: the first lost after its fresh read, the second applied.
TEST_F(PlansOfUnits, AUnitLostInTheMiddleIsReportedAndTheOthersAreApplied) {
    // The file both are to hold: the first unit's settings with two outputs lower.
    LivePreset file = *s.dsp().live_preset();
    file.preset.outputs[0].gain = static_cast<std::uint16_t>(gain_db_to_file(-12.0));
    file.preset.outputs[7].gain = static_cast<std::uint16_t>(gain_db_to_file(-15.0));
    PrsFile prs(s.dir() / "00_base.prs");
    patch_preset(file.preset, std::span(prs.buf).subspan(IMAGE_SHIFT));
    prs.save(s.dir() / "show.prs");

    const ojson plan =
        s.post_ok("/api/plans/make", {{"file", "show.prs"}, {"units", {"127.0.0.1", "127.0.0.2"}}});
    ASSERT_EQ(plan["ok"], true) << plan.dump();
    ASSERT_EQ(plan["plan"]["units"].size(), 2u);
    for (const auto& u : plan["plan"]["units"]) EXPECT_GE(u["count"], 2) << u.dump();

    const auto kept = s.ctx().plans->find(plan["plan"]["id"]);
    const plan::Find find = [&](const std::string& unit) -> plan::Reach {
        if (unit == "127.0.0.1") return {&s.dsp(), nullptr, "Unit 1"};
        return {&unit2->dsp(), unit2, "Unit 2"};
    };
    const plan::Send send = [&](DSPConnection& dsp, const plan::UnitPlan& u) {
        if (&dsp == &s.dsp()) {
            sim::Faults f;
            f.refuse_connections = true;
            s.sim().set_faults(f);
            s.sim().close_connection();
        }
        const ojson answer =
            server::push_preset(dsp, u.target.preset, s.ctx().pacing, u.unit,
                                server::MixLevels::routed, plan::left_out_of_send(u));
        return plan::Sent{answer["ok"], answer.value("error", std::string()), answer["pushed"], {}};
    };
    const auto result = plan::apply_units(kept->units, find, send);
    const auto* outcomes = std::get_if<std::vector<plan::UnitOutcome>>(&result);
    ASSERT_NE(outcomes, nullptr);
    ASSERT_EQ(outcomes->size(), 2u);
    // Lost while sending, or by the read-back after it: never reported applied.
    EXPECT_EQ((*outcomes)[0].outcome, plan::Outcome::not_reachable);
    EXPECT_FALSE((*outcomes)[0].error.empty());
    EXPECT_EQ((*outcomes)[1].outcome, plan::Outcome::applied);
    const auto held = unit2->dsp().live_preset()->preset;
    EXPECT_EQ(held.outputs[0].gain, file.preset.outputs[0].gain);
    EXPECT_EQ(held.outputs[7].gain, file.preset.outputs[7].gain);
}

}  // namespace
}  // namespace d73::test
