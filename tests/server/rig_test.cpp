// The rig through its routes: shows kept and refused, mute all with a unit lost, a group
// trim that stops a member at its limit, and the one-line summary of every unit. The units
// are emulators on 127.0.0.1, 127.0.0.2, ...

#include <gtest/gtest.h>

#include "prs/fields.hpp"
#include "prs/preset.hpp"
#include "prs/preset_values.hpp"
#include "rig/rig.hpp"
#include "rig/show_files.hpp"
#include "server/config.hpp"
#include "server/rig_routes.hpp"
#include "session/state_image.hpp"
#include "venue.hpp"

namespace d73::test {
namespace {

// The 400 a refused request answers, with its message.
std::string refusal(Stack& s, const std::string& path, const json& body) {
    // A falsy result means that no HTTP answer came, so it must be tested before `res->status` is
    // read. The text "no answer" then fails the caller's comparison readably.
    const auto res = s.post(path, body);
    if (!res) return "no answer";
    EXPECT_EQ(res->status, 400) << path << " " << body.dump() << ": " << res->body;
    // With exceptions switched off, a body that is not JSON parses to a discarded value. That is
    // no object, so the raw body is returned and shows up in the caller's mismatch.
    const auto answer = json::parse(res->body, nullptr, false);
    return answer.is_object() && answer.contains("error") ? answer["error"].get<std::string>()
                                                          : res->body;
}

// Reads the output mutes straight from the emulator's memory, low byte first, one bit for each
// output. Channels 4 to 11 are outputs 1 to 8, so muting channel 4 gives 0x01 and channel 10 gives
// 1 << 6 = 0x40.
std::uint16_t out_mute(const sim::SimServer& sim) {
    const Bytes memory = sim.memory();
    return static_cast<std::uint16_t>(memory[field::OUT_MUTE.at] | memory[field::OUT_MUTE.at + 1]
                                                                       << 8);
}

// `output` counts from 0 and not in channels: channel 10 is output 6 here and "Out 7" in the
// routes' answers. The unit's memory decodes from its first byte, while a show unit's settings
// must first be moved on by IMAGE_SHIFT.
double out_gain_db(const sim::SimServer& sim, int output) {
    const Bytes memory = sim.memory();
    return gain_db_of(decode_preset(ByteView(memory.data(), memory.size()))
                          .outputs[static_cast<std::size_t>(output)]
                          .gain);
}

// Follows one show from new to saved, saved under a second name, opened and closed. Beside each
// answer it checks what is on disk, since the show file and the `show` entry of config.json are
// what a later start has to go by.
TEST(Rig, ShowsAreKeptRefusedWhenBadAndTheLastOpensAtStart) {
    Venue venue(0);
    Stack& s = venue.stack();
    EXPECT_EQ(s.get_ok("/api/shows"), (ojson{{"shows", ojson::array()}, {"open", nullptr}}));
    EXPECT_EQ(s.get_ok("/api/show"), (ojson{{"show", nullptr}}));

    EXPECT_EQ(s.post_ok("/api/shows/new", json{{"name", "Tour"}})["ok"], true);
    // Ids are given in the order of adding, u1 then u2, and later requests name units by them. The
    // second unit is added without an address and so is listed with a null one.
    EXPECT_EQ(s.post_ok("/api/show/units/add", json{{"name", "Mains"},
                                                    {"role", "mains"},
                                                    {"address", "127.0.0.1"},
                                                    {"from", "unit"}})["id"],
              "u1");
    EXPECT_EQ(s.post_ok("/api/show/units/add", json{{"name", "Tower"}, {"role", "delays"}})["id"],
              "u2");
    auto show = s.get_ok("/api/show")["show"];
    EXPECT_EQ(show["name"], "Tour");
    EXPECT_EQ(show["changed"], true);
    EXPECT_EQ(show["units"][1],
              (ojson{{"id", "u2"}, {"name", "Tower"}, {"role", "delays"}, {"address", nullptr}}));

    EXPECT_EQ(s.post_ok("/api/shows/save", json::object())["ok"], true);
    EXPECT_EQ(s.get_ok("/api/show")["show"]["changed"], false);
    // Read from disk and not through a route, so it proves what the save wrote. The same `saved`
    // is the model for the damaged files and for the comparison after the restart.
    const rig::Show saved = rig::read_show(s.dir().path(), "Tour");
    ASSERT_EQ(saved.units.size(), 2u);
    EXPECT_EQ(saved.units[0].address, "127.0.0.1");
    EXPECT_EQ(load_config(s.dir() / "config.json")["show"], "Tour");
    // Saving under a new name also makes the copy the open show, so the requests refused below run
    // against "Tour B" with both its units.
    EXPECT_EQ(s.post_ok("/api/shows/save_as", json{{"name", "Tour B"}})["name"], "Tour B");
    EXPECT_EQ(s.get_ok("/api/shows"), (ojson{{"shows", {"Tour", "Tour B"}}, {"open", "Tour B"}}));

    // Bad or foreign files and bad requests are refused and change nothing.
    const std::string good = show_text(saved);
    // The bad files are built from a good one, so each is wrong in one way: "Future" differs from
    // it in the version number alone. The 12 is the length of `"version": 1`, and if that text
    // were not found, `replace` would throw instead of leaving a good file.
    std::string other_version = good;
    other_version.replace(other_version.find("\"version\": 1"), 12, "\"version\": 7");
    // The first third of a valid file, which has to be told apart from a file that never was a
    // show: the two get different messages.
    write_file(rig::show_path(s.dir().path(), "Cut"), good.substr(0, good.size() / 3));
    write_file(rig::show_path(s.dir().path(), "Future"), other_version);
    // The space after \x04 matters: a hex escape takes as many hex digits as follow, so an `a`
    // directly behind it would become part of the byte.
    write_file(rig::show_path(s.dir().path(), "Foreign"), "PK\x03\x04 a zip");
    // The rows rely on the state reached above: "Tour" is on disk and the open show already has a
    // "Tower". The exact wording is compared, so a changed message has to be changed here too.
    const struct {
        const char* path;
        json body;
        const char* error;
    } refused[] = {
        {"/api/shows/open", {{"name", "Cut"}}, "the show file is cut short"},
        {"/api/shows/open",
         {{"name", "Future"}},
         "show file version 7: this program reads version 1"},
        {"/api/shows/open", {{"name", "Foreign"}}, "not a show file"},
        {"/api/shows/open", {{"name", "Missing"}}, "no show named 'Missing'"},
        {"/api/shows/open",
         {{"name", "../../etc/passwd"}},
         "a show's name is 1 to 64 characters, without '/', '\\', control characters or a leading "
         "dot"},
        {"/api/shows/open", {{"name", 5}}, "'name' must be text"},
        {"/api/shows/new", {{"name", "Tour"}}, "a show named 'Tour' exists already"},
        {"/api/show/units/add", {{"name", "Tower"}}, "two units are named 'Tower'"},
        {"/api/show/units/add",
         {{"name", "Sub"}, {"address", "127.0.0.300"}},
         "'address' must be a dotted IPv4 address or null"},
        {"/api/show/units/add",
         {{"name", "Sub"}, {"from", "none.prs"}},
         "no preset file named 'none.prs'"},
        {"/api/show/units/change", {{"id", "u9"}, {"name", "X"}}, "no unit with the id 'u9'"},
    };
    for (const auto& row : refused)
        EXPECT_EQ(refusal(s, row.path, row.body), row.error) << row.path << " " << row.body;
    // Failed opens must not have closed or replaced the open show, and the refused adds must not
    // have left a half-made "Sub" behind.
    EXPECT_EQ(s.get_ok("/api/show")["show"]["name"], "Tour B");
    EXPECT_EQ(s.get_ok("/api/show")["show"]["units"].size(), 2u);

    // Opening moves the config's `show` from "Tour B" back to "Tour", which the restart below
    // depends on. A show just read from its file counts as unchanged.
    EXPECT_EQ(s.post_ok("/api/shows/open", json{{"name", "Tour"}})["show"]["changed"], false);
    // A program started on this folder opens the last show.
    {
        // A second context on the same folder with a new, empty Rig, so the show it ends up with
        // can come only from the config and the show file, not from the running server's memory.
        server::AppContext again{s.dsp(), s.ctx().address, s.dir().path(), s.dir().path(), {}};
        again.rig = std::make_shared<rig::Rig>();
        server::open_last_show(again, load_config(s.dir() / "config.json"));
        const auto open = again.rig->open_show();
        ASSERT_TRUE(open);
        EXPECT_EQ(open->name, "Tour");
        EXPECT_EQ(*open->show, saved);
    }
    EXPECT_EQ(s.post_ok("/api/shows/close", json::object())["ok"], true);
    EXPECT_EQ(s.get_ok("/api/show")["show"], nullptr);
    // Closing takes the key out of the config, so a later start finds no show to open.
    EXPECT_FALSE(load_config(s.dir() / "config.json").contains("show"));
}

// Three units of eight outputs, one of them lost. A lost unit must be reported by name and still
// not keep the others from being muted, and the undo must put back just the outputs this call
// changed.
TEST(Rig, MuteAllCountsWhatWentAndUndoesOnlyThat) {
    Venue venue(2);
    Stack& s = venue.stack();
    venue.add_all();
    // Output 1 of unit 2 is muted before; unit 3 is lost.
    EXPECT_EQ(
        s.post_ok("/api/mute", json{{"channel", 4}, {"muted", true}, {"unit", unit_host(2)}})["ok"],
        true);
    // Output 1 must be seen muted before mute all runs, because the counts of 15 and 1 rest on it.
    ASSERT_TRUE(eventually([&] { return out_mute(venue.sim(2)) == 0x01; }));
    venue.sim(3).stop();
    // The server has to notice the loss first. Until then it still takes unit 3 for connected, and
    // the answer would not name it as failed.
    ASSERT_TRUE(eventually([&] { return venue.unit_entry(unit_host(3))["connected"] == false; }));

    // Units 1 and 2 have 16 outputs between them. One was muted before, so 15 are muted and 1 is
    // `already`. Unit 3 adds nothing to the counts, but its entry in `failed` makes `ok` false.
    EXPECT_EQ(s.post_ok("/api/mute_all", json::object()),
              (ojson{{"ok", false},
                     {"muted", 15},
                     {"already", 1},
                     {"failed", {{{"unit", "Unit 3"}, {"cause", "not connected to the unit"}}}},
                     {"undo", 15}}));
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(1)) == 0xff; }));
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(2)) == 0xff; }));
    // The rig's summary carries the number of outputs an undo would open, so it can be known
    // without having seen the answer of the mute.
    EXPECT_EQ(s.get_ok("/api/rig")["undo"], 15);

    // Opens the 15 remembered outputs: 8 on unit 1 and 7 on unit 2, whose mask goes back from 0xff
    // to 0x01.
    const auto undone = s.post_ok("/api/mute_all", json{{"undo", true}});
    EXPECT_EQ(undone["unmuted"], 15);
    EXPECT_EQ(undone["failed"], ojson::array());
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(1)) == 0; }));
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(2)) == 0x01; }))
        << "what was muted before stays muted";
    // The undo is used up by its first run. A repeat is no error but opens nothing.
    EXPECT_EQ(s.post_ok("/api/mute_all", json{{"undo", true}})["unmuted"], 0) << "undone once";

    // One unit alone, and the refusals.
    EXPECT_EQ(s.post_ok("/api/mute_all", json{{"id", unit_host(2)}})["muted"], 7);
    EXPECT_EQ(refusal(s, "/api/mute_all", json{{"id", "127.0.0.9"}}),
              "no unit '127.0.0.9' in the rig");
    // The `unit` a page adds to every body is not the rig's: it mutes no one unit.
    EXPECT_EQ(s.post_ok("/api/mute_all", json{{"mute", false}, {"unit", unit_host(2)}})["unmuted"],
              8);
    EXPECT_EQ(refusal(s, "/api/mute_all", json{{"mute", "yes"}}), "'mute' must be true or false");
    // The unmute before this one found unit 1 open and unit 2 with all eight muted, hence its 8.
    // Now the 16 outputs of both units are open already, and the lost unit is counted in neither
    // number.
    const auto unmuted = s.post_ok("/api/mute_all", json{{"mute", false}});
    EXPECT_EQ(unmuted["unmuted"], 0);
    EXPECT_EQ(unmuted["already"], 16) << "every output was unmuted before";
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(2)) == 0; }));
}

// A unit whose mutes were never read: mute all sends to it all the same, but its undo leaves
// it alone, since its outputs may have been muted before.
TEST(Rig, MuteAllNeverUndoesWhatItDidNotKnow) {
    // Two units: the first is read normally, the second never answers for the block that holds its
    // output mutes.
    Venue venue(1);
    Stack& s = venue.stack();
    auto faults = venue.sim(2).faults();
    // One bit for each state block. Dividing the field's place in memory by the block length gives
    // the block it lies in. The fault has to be set before the units are added, or the block might
    // be read first.
    faults.unanswered_blocks = 1u << (field::OUT_MUTE.at / STATE_BLOCK_LEN);
    venue.sim(2).set_faults(faults);
    venue.add_all();
    const auto before = s.get_ok("/api/rig")["units"][1];
    // Unread mutes are told as eight nulls, not as false: an unknown mute must not look like an
    // open output.
    EXPECT_EQ(before["mutes"]["outputs"], ojson(std::vector<ojson>(8, nullptr)));
    EXPECT_EQ(before["unread_blocks"], 1);

    // Unit 2's outputs count as muted and not as `already`, since mutes were sent to them, which
    // gives 16. The undo keeps the 8 of unit 1, whose earlier state was known.
    const auto muted = s.post_ok("/api/mute_all", json::object());
    EXPECT_EQ(muted["muted"], 16);
    EXPECT_EQ(muted["undo"], 8) << "only the first unit's outputs were known open";
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(2)) == 0xff; }));
    EXPECT_EQ(s.post_ok("/api/mute_all", json{{"undo", true}})["unmuted"], 8);
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(1)) == 0; }));
    // A marker after the undo: unit 2 heard no unmute.
    venue.sim(2).clear_frames();
    // That nothing was sent cannot be waited for, so a gain goes out last. Once it has arrived, an
    // unmute on its way to unit 2 would be counted beside it, and the mask would no longer be
    // 0xff.
    s.post_ok("/api/gain", json{{"channel", 3}, {"db", 0}, {"unit", unit_host(2)}});
    ASSERT_TRUE(eventually([&] { return !received(venue.sim(2)).empty(); }));
    EXPECT_EQ(received(venue.sim(2)).size(), 1u);
    EXPECT_EQ(out_mute(venue.sim(2)), 0xff);
}

// One group with the three kinds of member: a unit with room to move, a unit near its limit and a
// unit that is in the show only. A single trim has to handle each in its own way and tell them
// apart in its answer.
TEST(Rig, GroupTrimMovesEveryMemberAndNamesTheClamped) {
    Venue venue(1);
    Stack& s = venue.stack();
    venue.add_all();
    // Puts the second member 2 dB below the +12 dB limit, so that the trim of +6 dB below has to
    // stop short.
    EXPECT_EQ(
        s.post_ok("/api/gain", json{{"channel", 10}, {"db", 10}, {"unit", unit_host(2)}})["ok"],
        true);
    ASSERT_TRUE(eventually([&] { return out_gain_db(venue.sim(2), 6) == 10.0; }));
    // The first unit's own gain is read, not assumed, so the test does not depend on what the
    // emulator starts with.
    const double mains_before = out_gain_db(venue.sim(1), 6);

    s.post_ok("/api/shows/new", json{{"name", "Subs"}});
    // Each address is wrapped in json so that the three pairs have one type, which the braced list
    // needs. The empty json() is null: "Sub far" has no unit to read and starts from "seed".
    for (const auto& [name, address] :
         {std::pair{"Sub L", json(unit_host(1))}, std::pair{"Sub R", json(unit_host(2))},
          std::pair{"Sub far", json()}})
        s.post_ok("/api/show/units/add", json{{"name", name},
                                              {"address", address},
                                              {"from", address.is_null() ? "seed" : "unit"}});
    const json members = {{{"unit", "u1"}, {"channel", 10}},
                          {{"unit", "u2"}, {"channel", 10}},
                          {{"unit", "u3"}, {"channel", 10}}};
    EXPECT_EQ(s.post_ok("/api/groups/add", json{{"name", "Subs"}, {"members", members}})["ok"],
              true);
    // 12 is the first channel out of range: four inputs and eight outputs take 0 to 11.
    EXPECT_EQ(refusal(s, "/api/groups/add",
                      json{{"name", "Bad"}, {"members", {{{"unit", "u1"}, {"channel", 12}}}}}),
              "a member's channel is 0-11");
    EXPECT_EQ(refusal(s, "/api/groups/add",
                      json{{"name", "Bad"}, {"members", {{{"unit", "u7"}, {"channel", 4}}}}}),
              "group 'Bad': no unit with the id 'u7'");
    // A number sent as text is refused, not converted.
    EXPECT_EQ(refusal(s, "/api/groups/trim", json{{"name", "Subs"}, {"db", "6"}}),
              "'db' must be a number of dB");
    EXPECT_EQ(refusal(s, "/api/groups/trim", json{{"name", "Kicks"}, {"db", 6}}),
              "no group named 'Kicks'");
    // Neither refused "Bad" group was kept, not even without its faulty member.
    EXPECT_EQ(s.get_ok("/api/groups")["groups"].size(), 1u);

    // "Sub L" moves by the full 6 dB. "Sub R" would go from 10 to 16 and stops at 12, yet still
    // counts as changed. "Sub far" is counted in `in_show`. Being stopped at the limit is reported
    // but is no failure, so `ok` stays true.
    const auto trimmed = s.post_ok("/api/groups/trim", json{{"name", "Subs"}, {"db", 6}});
    EXPECT_EQ(
        trimmed,
        (ojson{{"changed", 2},
               {"in_show", 1},
               {"clamped", {{{"unit", "Sub R"}, {"channel", "Out 7"}, {"stopped_at", "+12.0 dB"}}}},
               {"failed", ojson::array()},
               {"ok", true}}));
    EXPECT_TRUE(eventually([&] { return out_gain_db(venue.sim(2), 6) == 12.0; }));
    EXPECT_TRUE(eventually([&] { return out_gain_db(venue.sim(1), 6) == mains_before + 6; }));
    // Kept in a named local because `far` refers into the show it holds; a reference taken through
    // a temporary could be left dangling.
    const auto open = s.ctx().rig->open_show();
    const auto& far = open->show->units[2].settings;
    // The show's settings carry IMAGE_SHIFT bytes before the preset, hence the subspan. The seed
    // has this output at 0 dB, so the trim leaves it at 6.
    EXPECT_EQ(
        gain_db_of(
            decode_preset(ByteView(far.data(), far.size()).subspan(IMAGE_SHIFT)).outputs[6].gain),
        6.0)
        << "the offline member moved in the show";

    EXPECT_EQ(s.post_ok("/api/groups/mute", json{{"name", "Subs"}, {"muted", true}})["changed"], 2);
    EXPECT_TRUE(eventually([&] { return out_mute(venue.sim(2)) == 0x40; }));
    // A rename keeps the group, which from then on is found by its new name, as the removal below
    // shows.
    EXPECT_EQ(s.post_ok("/api/groups/change", json{{"name", "Subs"}, {"new_name", "Lows"}})["name"],
              "Lows");
    EXPECT_EQ(s.post_ok("/api/groups/remove", json{{"name", "Lows"}})["ok"], true);
    EXPECT_EQ(s.get_ok("/api/groups")["groups"], ojson::array());
}

// Three units in three conditions: equal to the show, one gain apart from it, and without an
// address. What is not known must be null, so that a reader cannot take a default for a real
// value.
TEST(Rig, SummaryTellsEveryUnitAndNeverInventsAValue) {
    Venue venue(1);
    Stack& s = venue.stack();
    venue.add_all();
    s.post_ok("/api/shows/new", json{{"name", "Gig"}});
    s.post_ok("/api/show/units/add",
              json{{"name", "Mains"}, {"address", unit_host(1)}, {"from", "unit"}});
    s.post_ok("/api/show/units/add",
              json{{"name", "Fill"}, {"address", unit_host(2)}, {"from", "unit"}});
    s.post_ok("/api/show/units/add", json{{"name", "Tower"}, {"role", "delays"}});
    // Sent after "Fill" took its settings from the unit, so the show still holds the old gain and
    // the summary finds one difference.
    EXPECT_EQ(
        s.post_ok("/api/gain", json{{"channel", 5}, {"db", -4}, {"unit", unit_host(2)}})["ok"],
        true);

    const auto rig = s.get_ok("/api/rig");
    EXPECT_EQ(rig["show"], "Gig");
    // Three units of eight outputs; the one without an address is counted too.
    EXPECT_EQ(rig["outputs"], 24);
    // An ASSERT, since indexing a const json array past its end is undefined behaviour and not a
    // failed check.
    ASSERT_EQ(rig["units"].size(), 3u);
    const auto& mains = rig["units"][0];
    EXPECT_EQ(mains["state"], "connected");
    EXPECT_EQ(mains["differences"], 0);
    EXPECT_EQ(mains["meters"]["outputs"].size(), 8u);
    // Clip covers the four inputs as well as the eight outputs, unlike the output meters just
    // above.
    EXPECT_EQ(mains["meters"]["clip"].size(), 12u);
    EXPECT_EQ(mains["mutes"]["outputs"].size(), 8u);
    EXPECT_TRUE(mains["mutes"]["outputs"][0].is_boolean());
    EXPECT_FALSE(mains["preset"].is_null());
    EXPECT_EQ(rig["units"][1]["differences"], 1) << "the gain sent after the show took it";
    EXPECT_TRUE(rig["units"][1]["last_backup"].is_string());
    const auto& tower = rig["units"][2];
    EXPECT_EQ(tower["state"], "Offline: not on a unit");
    EXPECT_EQ(tower["role"], "delays");
    // The keys must be there and hold null: on a const object, operator[] may not be used with a
    // missing key.
    for (const char* unknown :
         {"address", "meters", "mutes", "preset", "differences", "last_backup"})
        EXPECT_TRUE(tower[unknown].is_null()) << unknown;

    // A lost unit shows no meters: what it last sent is no longer true.
    venue.sim(2).stop();
    ASSERT_TRUE(eventually([&] { return s.get_ok("/api/rig")["units"][1]["connected"] == false; }));
    EXPECT_TRUE(s.get_ok("/api/rig")["units"][1]["meters"].is_null());
}

// Prepared without the unit, then bound: the differences by parameter, then the unit's
// settings taken into the show, or the show's sent to the unit.
// A show unit's scenes live in the show, saved and opened with it; with no show open, a
// unit's scenes stay in the data folder.
TEST(Rig, ScenesLiveInTheOpenShowElseInTheDataFolder) {
    Venue venue(0);
    Stack& s = venue.stack();
    // Without a show, a unit's scenes are kept in one file named after its address.
    const auto scene_file = s.dir() / "scenes" / "127.0.0.1.json";
    s.post_ok("/api/shows/new", json{{"name", "Tour"}});
    s.post_ok("/api/show/units/add",
              json{{"name", "Mains"}, {"address", "127.0.0.1"}, {"from", "unit"}});
    // Saved first, so that `changed` is false when the scene is stored and the later true can only
    // come from the scene.
    s.post_ok("/api/shows/save", json::object());
    ASSERT_EQ(s.post_ok("/api/scenes/store", json{{"name", "Speech"}})["ok"], true);
    EXPECT_FALSE(std::filesystem::exists(scene_file));
    EXPECT_EQ(s.get_ok("/api/show")["show"]["changed"], true) << "a scene stored changes the show";
    s.post_ok("/api/shows/save", json::object());
    const rig::Show saved = rig::read_show(s.dir().path(), "Tour");
    // A show unit carries its scenes as text, so the quoted name is searched for in it.
    EXPECT_NE(saved.units[0].scenes.find("\"Speech\""), std::string::npos);

    // The unit is the same, but with the show closed its scenes come from the data folder, which
    // has none yet: "Speech" must not stay behind.
    s.post_ok("/api/shows/close", json::object());
    EXPECT_EQ(s.get_ok("/api/scenes")["scenes"], ojson::array());
    ASSERT_EQ(s.post_ok("/api/scenes/store", json{{"name", "Local"}})["ok"], true);
    EXPECT_TRUE(std::filesystem::exists(scene_file));

    // "Local" is still in the data folder, yet the list is just the show's: the two places are not
    // merged.
    s.post_ok("/api/shows/open", json{{"name", "Tour"}});
    const ojson scenes = s.get_ok("/api/scenes")["scenes"];
    ASSERT_EQ(scenes.size(), 1u) << scenes.dump();
    EXPECT_EQ(scenes[0]["name"], "Speech");
    // Recalled from the show: a plan as any, and the show's book marks it.
    const std::string id = s.post_ok("/api/scenes/recall", json{{"name", "Speech"}})["plan"]["id"];
    // Recalling answers a plan with an id. Applying that plan is a request of its own, and the
    // scene's mark is looked for after it.
    EXPECT_EQ(s.post_ok("/api/plans/apply", json{{"id", id}})["ok"], true);
    EXPECT_EQ(s.get_ok("/api/scenes")["scenes"][0]["recalled"], true);
}

// A show unit is loosened from its address, edited offline and bound again. Binding compares and
// changes neither side; the caller then chooses between `take`, from unit to show, and `send`,
// from show to unit.
TEST(Rig, BindComparesThenTakesOrSends) {
    Venue venue(1);
    Stack& s = venue.stack();
    venue.add_all();
    s.post_ok("/api/shows/new", json{{"name", "Venue"}});
    s.post_ok("/api/show/units/add",
              json{{"name", "Fill"}, {"address", unit_host(2)}, {"from", "unit"}});
    // A null address puts the unit offline but keeps the settings it took, so they can be edited
    // and compared later.
    s.post_ok("/api/show/units/change", json{{"id", "u1"}, {"address", nullptr}});
    s.post_ok("/api/groups/add",
              json{{"name", "Fills"}, {"members", {{{"unit", "u1"}, {"channel", 5}}}}});
    const double before = out_gain_db(venue.sim(2), 1);
    // Edited offline: the show changes, the unit hears nothing.
    venue.sim(2).clear_frames();
    EXPECT_EQ(s.post_ok("/api/groups/trim", json{{"name", "Fills"}, {"db", -3}})["in_show"], 1);
    EXPECT_EQ(s.get_ok("/api/rig")["units"][0]["state"], "Offline: not on a unit");
    EXPECT_EQ(refusal(s, "/api/show/bind/send", json{{"id", "u9"}}), "no unit with the id 'u9'");
    // A known unit that has no address is a conflict with the present state, 409, and not a bad
    // request as the unknown id above is.
    EXPECT_EQ(s.post("/api/show/bind/send", json{{"id", "u1"}})->status, 409);
    // A marker to unit 2 (a gain it holds already) ends what it heard: nothing before it.
    s.post_ok("/api/gain", json{{"channel", 3}, {"db", 0}, {"unit", unit_host(2)}});
    ASSERT_TRUE(eventually([&] { return !received(venue.sim(2)).empty(); }));
    EXPECT_EQ(received(venue.sim(2)).size(), 1u) << "nothing but the marker reached the unit";

    auto bound = s.post_ok("/api/show/bind", json{{"id", "u1"}, {"address", unit_host(2)}});
    EXPECT_EQ(bound["address"], unit_host(2));
    ASSERT_TRUE(bound["differences"].is_array());
    ASSERT_EQ(bound["differences"].size(), 1u) << bound.dump();
    // The offline trim moved the show 3 dB down while the unit stayed where it was, so the two
    // values are given side by side.
    EXPECT_EQ(bound["differences"][0]["show"], before - 3);
    EXPECT_EQ(bound["differences"][0]["unit"], before);

    // `take` overwrites the show's value with the unit's. Binding again without an address
    // compares at the one already bound, and now finds nothing.
    EXPECT_EQ(s.post_ok("/api/show/bind/take", json{{"id", "u1"}})["ok"], true);
    EXPECT_EQ(s.post_ok("/api/show/bind", json{{"id", "u1"}})["differences"], ojson::array());

    // Changed in the show again, then sent: the unit ends holding the show's gain.
    s.post_ok("/api/show/units/change", json{{"id", "u1"}, {"address", nullptr}});
    // The `take` put the show back to `before`, so this second trim ends at `before - 3` and not
    // at `before - 6`.
    s.post_ok("/api/groups/trim", json{{"name", "Fills"}, {"db", -3}});
    s.post_ok("/api/show/bind", json{{"id", "u1"}, {"address", unit_host(2)}});
    // Without a plan id, `send` answers what it would change. The second call hands that id back,
    // and then the changes go to the unit.
    const ojson shown = s.post_ok("/api/show/bind/send", json{{"id", "u1"}});
    ASSERT_EQ(shown["plan"]["count"], 1) << "the show's gain, planned before it is sent";
    EXPECT_EQ(shown["plan"]["units"][0]["changes"][0]["to"], before - 3);
    const ojson sent =
        s.post_ok("/api/show/bind/send", json{{"id", "u1"}, {"plan", shown["plan"]["id"]}});
    EXPECT_EQ(sent["ok"], true) << sent.dump();
    EXPECT_EQ(sent["plan"]["result"], "applied");
    EXPECT_TRUE(eventually([&] { return out_gain_db(venue.sim(2), 1) == before - 3; }));
    EXPECT_EQ(s.post_ok("/api/show/bind", json{{"id", "u1"}})["differences"], ojson::array());
}

// The same list of edits is made twice, first on a unit that exists in the show only and then on a
// real one. If both ways work alike, the two must end with equal presets, since Tower began as a
// copy of unit 1.
TEST(Rig, AUnitOffTheNetworkIsEditedOnItsShowSettingsThroughTheOrdinaryRoutes) {
    Venue venue(0);
    Stack& s = venue.stack();
    s.post_ok("/api/shows/new", json{{"name", "Home"}});
    // Tower starts from what unit 1 holds, then loses its address; Far has one no unit answers.
    s.post_ok("/api/show/units/add",
              json{{"name", "Tower"}, {"address", unit_host(1)}, {"from", "unit"}});
    s.post_ok("/api/show/units/change", json{{"id", "u1"}, {"address", nullptr}});
    // Far becomes u2 and Mains u3. Tower has given up its address, so Mains can have unit 1's.
    s.post_ok("/api/show/units/add", json{{"name", "Far"}, {"address", "127.0.0.9"}});
    s.post_ok("/api/show/units/add", json{{"name", "Mains"}, {"address", unit_host(1)}});

    // From here until the marker, what unit 1 hears is counted, which covers the offline edits and
    // the refused ones.
    venue.sim(1).clear_frames();
    const auto state = s.get_ok("/api/state?unit=u1");
    EXPECT_EQ(state["offline"], "Offline: not on a unit");
    EXPECT_EQ(state["connected"], false);
    EXPECT_FALSE(s.get_ok("/api/state?unit=u3").contains("offline")) << "Mains is connected";

    // The bodies name no unit. The first pass adds "u1" to a copy; the second sends them as they
    // are, which reaches unit 1.
    const struct {
        const char* path;
        json body;
    } edits[] = {
        {"/api/gain", {{"channel", 5}, {"db", -7.5}}},
        {"/api/mute", {{"channel", 6}, {"muted", true}}},
        {"/api/phase", {{"channel", 2}, {"inverted", true}}},
        {"/api/delay", {{"channel", 4}, {"ms", 12.5}}},
        {"/api/matrix", {{"output", 4}, {"mask", 6}}},
        {"/api/eq",
         {{"channel", 4},
          {"band", 2},
          {"gain", -3},
          {"freq", 1000},
          {"q", 0.7},
          {"type", 0},
          {"bypass", false}}},
        {"/api/comp",
         {{"channel", 1},
          {"ratio", 9},
          {"attack", 5},
          {"release", 200},
          {"threshold", -20},
          {"knee", 3}}},
        {"/api/hpf", {{"channel", 9}, {"on", true}, {"type", 9}, {"freq", 100}}},
        {"/api/limiter", {{"channel", 8}, {"threshold", 6}, {"attack", 2}, {"release", 150}}},
        {"/api/name", {{"channel", 7}, {"name", "Tower L"}}},
        {"/api/gain", {{"channel", 11}, {"db", -1}}},
    };
    for (const auto& e : edits) {
        json body = e.body;
        body["unit"] = "u1";
        EXPECT_EQ(s.post_ok(e.path, body)["ok"], true) << e.path;
    }
    // Refused as on a unit, and then nothing changes.
    const auto kept = rig::find_unit(*s.ctx().rig->open_show()->show, "u1")->settings;
    // Sent once for the offline unit and once for the connected one. Both must be refused with the
    // same status, so a page need not know which kind it is talking to.
    const json bad{{"channel", 5}, {"db", "loud"}};
    json bad_offline = bad;
    bad_offline["unit"] = "u1";
    const auto refused = s.post("/api/gain", bad_offline);
    ASSERT_TRUE(refused);
    EXPECT_GE(refused->status, 400);
    EXPECT_EQ(refused->status, s.post("/api/gain", bad)->status);
    // `kept` is a copy made before the bad request, because `auto` drops the reference. It can
    // therefore be compared with the settings the show holds now.
    EXPECT_EQ(rig::find_unit(*s.ctx().rig->open_show()->show, "u1")->settings, kept);
    // These two are turned down in the `error` field of an answer that post_ok accepts, not with
    // the 400 that `refusal` expects.
    for (const char* path : {"/api/connect", "/api/unit_ip"})
        EXPECT_EQ(s.post_ok(path, json{{"unit", "u1"}, {"ip", "127.0.0.1"}})["error"],
                  "This unit is in the show only: bind it to a unit in the Rig view")
            << path;
    // The unit that answers none, named by its address, is edited on its show settings too.
    EXPECT_EQ(
        s.post_ok("/api/gain", json{{"channel", 4}, {"db", -20}, {"unit", "127.0.0.9"}})["ok"],
        true);
    EXPECT_EQ(s.get_ok("/api/state?unit=127.0.0.9")["offline"], "Offline: not on a unit");

    // A marker to unit 1, named as the show's Mains, ends what it heard: nothing before it.
    s.post_ok("/api/gain", json{{"channel", 11}, {"db", -1}, {"unit", "u3"}});
    // The marker, -1 dB on channel 11, repeats the last edit of the list, so it leaves no trace of
    // its own in the comparison of presets below.
    ASSERT_TRUE(eventually([&] { return !received(venue.sim(1)).empty(); }));
    EXPECT_EQ(received(venue.sim(1)).size(), 1u) << "nothing but the marker reached the unit";

    // The same edits on the unit itself leave it holding what the show now holds for Tower.
    for (const auto& e : edits) EXPECT_EQ(s.post_ok(e.path, e.body)["ok"], true) << e.path;
    s.post_ok("/api/shows/save", json::object());
    const rig::Show saved = rig::read_show(s.dir().path(), "Home");
    const Bytes& tower = rig::find_unit(saved, "u1")->settings;
    // Past IMAGE_SHIFT the show's settings have the same layout as the unit's memory, so both
    // decode to a Preset and can be compared whole.
    const Preset in_show = decode_preset(ByteView(tower.data(), tower.size()).subspan(IMAGE_SHIFT));
    EXPECT_TRUE(eventually([&] {
        const Bytes memory = venue.sim(1).memory();
        return decode_preset(ByteView(memory.data(), memory.size())) == in_show;
    }));
    // Two untouched presets would be equal as well, so one known edit is checked by value: channel
    // 5 is output index 1.
    EXPECT_EQ(gain_db_of(in_show.outputs[1].gain), -7.5);
    // Read through the routes, too, the offline unit and the real one must look the same.
    EXPECT_EQ(s.get_ok("/api/livestate?unit=u1"), s.get_ok("/api/livestate"));
}

}  // namespace
}  // namespace d73::test
