// The page's UiPreset: made from a preset file, and written back into a template.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "prs/page_places.hpp"
#include "prs/page_preset.hpp"
#include "prs/prs_parser.hpp"
#include "prs/ui_preset.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using test::in_param;
using test::out_param;

// The page's shape of a preset file's bytes.
ordered_json page_of(const Bytes& file) {
    // Bytes pass through the same reader as a file on disk, and the preset and its name then
    // become the page's object. The tests compare that object with expected JSON, or edit it, hand
    // it to ui_to_prs and inspect prs.buf.
    const PresetFile f = read_preset_bytes(file, "x.prs");
    return ui_preset(f.preset, f.preset_name);
}

TEST(UiPreset, SeedMapsToThePagesShape) {
    const auto ui = page_of(test::seed_prs());
    EXPECT_EQ(ui["preset_name"], "");
    ASSERT_EQ(ui["inputs"].size(), 4u);
    ASSERT_EQ(ui["outputs"].size(), 8u);
    // Comparing dumps also fixes the key order and the number kind, such as 10 against 10.0. The
    // link mask is the channel's own bit: index 2 gives 1 << 2 = 4.
    EXPECT_EQ(ui["inputs"][2].dump(), ordered_json::parse(R"({
        "name": "IN 3", "gain": 0.0, "delay": 0.0, "muted": false, "polarity": false,
        "gate": {"threshold": -90.0, "attack": 10, "hold": 10, "release": 100},
        "comp": {"threshold": 0.0, "ratio": 0, "attack": 10, "release": 100, "knee": 0, "type": 0},
        "eq": [{"f": 50.2, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 100.2, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 200.0, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 502.4, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 1002.4, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 2000.0, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 5023.8, "g": 0.0, "q": 1.0, "t": 0, "bypass": false},
               {"f": 10023.7, "g": 0.0, "q": 1.0, "t": 0, "bypass": false}],
        "link_mask": 4})")
                                          .dump());
    const auto& out = ui["outputs"][5];
    std::vector<std::string> keys;
    for (const auto& [k, _] : out.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "gain", "delay", "muted", "polarity",
                                              "matrix", "matrix_db", "lim", "limiter", "xover",
                                              "eq", "link_mask"}));
    EXPECT_EQ(out["matrix"], ordered_json::parse("[0, 1, 0, 0]"));
    EXPECT_EQ(out["matrix_db"], ordered_json::parse("[0.0, 0.0, 0.0, 0.0]"));
    // At the seed's +20 dB threshold lim is null, yet limiter still carries the 20.0.
    EXPECT_TRUE(out["lim"].is_null());
    EXPECT_EQ(out["limiter"].dump(),
              R"({"threshold":20.0,"attack":10,"release":100,"ratio":15,"knee":0})");
    EXPECT_EQ(out["xover"].dump(),
              R"({"hp":{"on":false,"f":20.0,"type":9},"lp":{"on":false,"f":20000.0,"type":9}})");
    EXPECT_EQ(out["eq"].size(), 9u);
    EXPECT_EQ(out["link_mask"], 32);
}

TEST(UiPreset, NamesOutsideTheTablesFallBackToTheirDefaults) {
    Bytes b = test::seed_prs();
    b[in_param(0, 104)] = 16;                 // compressor ratio "idx16"
    b[in_param(0, 56 + 5)] = 9;               // band type "type9"
    b[out_param(0, 16)] = 21;                 // slope "idx21", enabled
    b[out_param(0, 17)] = 1;                  // slope "BW-6"
    test::put_u16(b, out_param(0, 90), 200);  // limiter on at +10 dB
    const auto ui = page_of(b);
    EXPECT_EQ(ui["inputs"][0]["comp"]["ratio"], 0);
    EXPECT_EQ(ui["inputs"][0]["eq"][0]["t"], 0);
    // An unknown slope still counts as switched on; only the type falls back, to 9. Known slopes
    // map to the byte less one, so byte 1 is type 0.
    EXPECT_EQ(ui["outputs"][0]["xover"]["hp"].dump(), R"({"on":true,"f":20.0,"type":9})");
    EXPECT_EQ(ui["outputs"][0]["xover"]["lp"]["type"], 0);
    EXPECT_EQ(ui["outputs"][0]["lim"], 10.0);
}

// A page state unlike the seed in every field that the page writes back.
json edited_ui() {
    // Going through text turns the ordered object into a plain json one, whose equality does not
    // depend on key order. Numbers set below must be ones the reader itself shows, such as 1002.4
    // and not 1000, because a test compares the state read back for exact equality.
    json ui = json::parse(page_of(test::seed_prs()).dump());
    auto& in = ui["inputs"][1];
    in["name"] = "Kick";
    in["gain"] = -6.0;
    in["delay"] = 1.042;
    in["muted"] = true;
    in["polarity"] = true;
    in["gate"] = {{"threshold", -40.0}, {"attack", 5}, {"hold", 20}, {"release", 200}};
    in["comp"] = {{"threshold", -10.5}, {"ratio", 9}, {"attack", 3},
                  {"release", 50},      {"knee", 3},  {"type", 2}};
    in["eq"][0] = {{"f", 1002.4}, {"g", 3.5}, {"q", 0.7}, {"t", 2}, {"bypass", true}};
    in["link_mask"] = 3;
    // An explicit 0 has to survive as 0; only a missing or null mask is replaced by the channel's
    // own bit.
    ui["inputs"][0]["link_mask"] = 0;
    auto& out = ui["outputs"][6];
    out["name"] = "Sub L";
    out["gain"] = -12.3;
    out["delay"] = 682.656;
    out["matrix"] = {1, 0, 1, 0};
    // lim is not written back but derived from the limiter's threshold on reading, so it must
    // agree with the -3.0 below for the state to read back equal.
    out["lim"] = -3.0;
    out["limiter"] = {
        {"threshold", -3.0}, {"attack", 2}, {"release", 30}, {"ratio", 12}, {"knee", 2}};
    out["xover"] = {{"hp", {{"on", true}, {"f", 100.2}, {"type", 0}}},
                    {"lp", {{"on", true}, {"f", 20000.0}, {"type", 19}}}};
    out["eq"][8] = {{"f", 20.5}, {"g", -12.0}, {"q", 25.5}, {"t", 8}, {"bypass", false}};
    return ui;
}

TEST(UiPreset, SavedPageStateReadsBackUnchanged) {
    PrsFile prs = PrsFile::from_bytes(test::seed_prs());
    const json ui = edited_ui();
    ui_to_prs(prs, ui);
    const auto back = page_of(prs.buf);
    EXPECT_EQ(json::parse(back.dump()), ui);
    EXPECT_EQ(prs.buf[out_param(6, 16)], 1);  // hp on, type 0 -> slope byte 1
    // Type 19 is stored as slope byte 20, since byte 0 is kept for off.
    EXPECT_EQ(prs.buf[out_param(6, 17)], 20);
}

TEST(UiPreset, PageValuesNotWrittenLeaveTheTemplate) {
    Bytes templ = test::seed_prs();
    test::put_text(templ, PRESET_NAME_OFF, "Stage");
    const Bytes before = templ;
    PrsFile prs = PrsFile::from_bytes(templ);
    json ui = json::parse(page_of(templ).dump());
    // Without the key the template's "Stage" has to stay, whereas an empty string would clear it.
    ui.erase("preset_name");
    ui["outputs"][0]["matrix_db"] = {-10.0, -10.0, -10.0, -10.0};
    ui["outputs"][0]["lim"] = 5.0;
    ui["inputs"][0].erase("gate");
    // An empty object counts as an absent block. A block with some keys but not all is an error,
    // as the missing-key test shows for ratio.
    ui["inputs"][1]["comp"] = json::object();
    ui["outputs"][0].erase("limiter");
    // The seed's values written back over themselves: nothing may move.
    ui_to_prs(prs, ui);
    EXPECT_EQ(prs.buf, before);

    // The seed alone can't show that an absent gate is skipped, since writing the seed's own
    // values would look the same. A threshold of 100 in the template tells the two apart.
    Bytes changed = templ;
    test::put_u16(changed, in_param(0, 6), 100);  // gate threshold differs from the page
    PrsFile prs2 = PrsFile::from_bytes(changed);
    ui_to_prs(prs2, ui);
    EXPECT_EQ(prs2.buf[in_param(0, 6)], 100);  // absent gate: template kept
}

// The page's preset name is the file's: Latin-1, cut to 14 bytes, NUL-padded; none when the
// page sends none.
TEST(UiPreset, PresetNameIsWrittenWhenThePageHasOne) {
    const struct {
        const char* name;
        std::string bytes;  // the 14 bytes of the field
    } rows[] = {
        {"Show A", std::string("Show A") + std::string(8, '\0')},
        {"", std::string(14, '\0')},
        {"A name longer than 14", "A name longer "},
        {"Caf\xC3\xA9", std::string("Caf\xE9") + std::string(10, '\0')},
    };
    // A name already in the field reveals stale bytes: "Show A" is longer than "Stage", but the
    // empty name must clear all of it.
    const Bytes templ = [] {
        Bytes t = test::seed_prs();
        test::put_text(t, PRESET_NAME_OFF, "Stage");
        return t;
    }();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PrsFile prs = PrsFile::from_bytes(templ);
        json ui = json::parse(page_of(templ).dump());
        ui["preset_name"] = r.name;
        ui_to_prs(prs, ui);
        EXPECT_EQ(
            std::string(prs.buf.begin() + PRESET_NAME_OFF, prs.buf.begin() + PRESET_NAME_OFF + 14),
            r.bytes);
    }
    PrsFile prs = PrsFile::from_bytes(templ);
    json ui = json::parse(page_of(templ).dump());
    // The name has to be converted before the first setter runs, so a refused name leaves the
    // whole buffer untouched, unlike the later failures tested below.
    ui["preset_name"] = "\xE2\x82\xAC";  // the euro sign has no Latin-1 byte
    EXPECT_THROW(ui_to_prs(prs, ui), PrsError);
    EXPECT_EQ(prs.buf, templ) << "refused before anything is written";
}

TEST(UiPreset, MissingLinkMaskSavesTheChannelsOwnBit) {
    Bytes templ = test::seed_prs();
    // Both masks are cleared first, so the 4 and 128 found afterwards can only come from
    // ui_to_prs: 1 << 2 for input index 2 and 1 << 7 for output index 7.
    templ[in_param(2, 128)] = 0;
    templ[out_param(7, 98)] = 0;
    PrsFile prs = PrsFile::from_bytes(templ);
    json ui = json::parse(page_of(templ).dump());
    ui["inputs"][2].erase("link_mask");
    ui["outputs"][7]["link_mask"] = nullptr;
    ui_to_prs(prs, ui);
    EXPECT_EQ(prs.buf[in_param(2, 128)], 4);
    EXPECT_EQ(prs.buf[out_param(7, 98)], 128);
}

TEST(UiPreset, MatrixEntriesCountWhenTrueOrNonZero) {
    PrsFile prs = PrsFile::from_bytes(test::seed_prs());
    json ui = edited_ui();
    ui["outputs"][3]["matrix"] = {true, 0, 2.5, false};
    ui_to_prs(prs, ui);
    // Entries 0 and 2 count, giving 1 + 4 = 5; 2.5 is tested for being non-zero and adds no more
    // than its one bit.
    EXPECT_EQ(prs.buf[out_param(3, 0)], 0x05);
}

TEST(UiPreset, CrossoverOffSavesSlopeZeroWithoutReadingType) {
    PrsFile prs = PrsFile::from_bytes(test::seed_prs());
    json ui = edited_ui();
    // The missing type is accepted because the filter is off. With "on" true the same object would
    // fail.
    ui["outputs"][6]["xover"]["hp"] = {{"on", false}, {"f", 30.0}};
    ui_to_prs(prs, ui);
    EXPECT_EQ(prs.buf[out_param(6, 16)], 0);
}

TEST(UiPreset, MissingRequiredKeyFailsWithItsQuotedName) {
    struct Case {
        const char* pointer;  // object whose key is removed
        const char* key;
    };
    // The crossover type case uses output 6 because edited_ui switches its filters on there, which
    // makes the type required. An empty pointer means the page object itself.
    const std::vector<Case> cases = {
        {"", "inputs"},
        {"", "outputs"},
        {"/inputs/0", "name"},
        {"/inputs/1", "gain"},
        {"/inputs/3", "delay"},
        {"/inputs/0", "polarity"},
        {"/inputs/0", "muted"},
        {"/inputs/0", "eq"},
        {"/inputs/2/eq/7", "g"},
        {"/outputs/4/eq/8", "bypass"},
        {"/inputs/0/gate", "hold"},
        {"/inputs/0/comp", "ratio"},
        {"/outputs/0", "matrix"},
        {"/outputs/0", "xover"},
        {"/outputs/0/xover", "lp"},
        {"/outputs/6/xover/hp", "type"},
        {"/outputs/6/xover/lp", "f"},
        {"/outputs/1/xover/hp", "on"},
        {"/outputs/7/limiter", "release"},
    };
    for (const auto& c : cases) {
        // State and template are rebuilt for each case, as the erased key and the setters already
        // run would otherwise carry over.
        json ui = edited_ui();
        ui[json::json_pointer(c.pointer)].erase(c.key);
        PrsFile prs = PrsFile::from_bytes(test::seed_prs());
        try {
            ui_to_prs(prs, ui);
            // ADD_FAILURE records the case and lets the loop go on, where FAIL would end the test
            // at the first one.
            ADD_FAILURE() << c.pointer << "/" << c.key << " accepted";
        } catch (const PrsError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + c.key + "'");
        }
    }
}

TEST(UiPreset, FailureKeepsTheSettersAlreadyCalled) {
    // Inputs are written before outputs, and an output's routing before its crossover, so the
    // missing xover is noticed with much of the buffer patched. Nothing is rolled back: after a
    // throw, prs no longer holds the plain template.
    json ui = edited_ui();
    ui["outputs"][0].erase("xover");
    ui["outputs"][0]["matrix"] = {0, 1, 0, 0};
    PrsFile prs = PrsFile::from_bytes(test::seed_prs());
    EXPECT_THROW(ui_to_prs(prs, ui), PrsError);
    EXPECT_EQ(prs.buf[in_param(1, 124)], 1);    // input 2's polarity already patched
    EXPECT_EQ(prs.buf[out_param(0, 0)], 0x02);  // its own routing too
}

TEST(UiPreset, ValueOfTheWrongKindFailsWithTheLibrarysError) {
    json ui = edited_ui();
    ui["inputs"][0]["gain"] = "loud";
    PrsFile prs = PrsFile::from_bytes(test::seed_prs());
    // Errors of the JSON library pass through unchanged, so a caller that catches only PrsError
    // does not catch these.
    EXPECT_THROW(ui_to_prs(prs, ui), json::type_error);
    ui = edited_ui();
    ui["outputs"][0]["eq"] = 5;
    EXPECT_THROW(ui_to_prs(prs, ui), json::type_error);
}

// Numbers and switches are read as the API reads them: numbers in text, 0/1 and null count;
// text as a switch fails as any value of the wrong kind does.
TEST(UiPreset, ValuesAreReadAsRequestsAre) {
    json ui = edited_ui();
    // Each replacement means the same as the value edited_ui holds: " -6 " for -6.0, 1 and 2.5 for
    // true, null for false, "8" for 8. Both buffers must therefore come out equal.
    ui["inputs"][1]["gain"] = " -6 ";
    ui["inputs"][1]["muted"] = 1;
    ui["inputs"][0]["muted"] = nullptr;
    ui["outputs"][6]["eq"][8]["t"] = "8";
    ui["outputs"][6]["xover"]["hp"]["on"] = 2.5;
    PrsFile a = PrsFile::from_bytes(test::seed_prs());
    PrsFile b = PrsFile::from_bytes(test::seed_prs());
    ui_to_prs(a, ui);
    ui_to_prs(b, edited_ui());
    EXPECT_EQ(a.buf, b.buf);

    // Text is refused as a switch even where it spells a boolean, although text is accepted for
    // numbers.
    ui["inputs"][1]["muted"] = "false";
    try {
        ui_to_prs(a, ui);
        ADD_FAILURE() << "text taken as a switch";
    } catch (const json::type_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[json.exception.type_error.302] type must be boolean, but is string");
    }
}

TEST(UiPreset, ExtraListEntriesAreIgnored) {
    json ui = edited_ui();
    ui["inputs"].push_back(ui["inputs"][0]);
    for (int k = 0; k < 3; ++k) ui["outputs"].push_back(ui["outputs"][0]);
    ui["inputs"][0]["eq"].push_back(ui["inputs"][0]["eq"][0]);
    ui["outputs"][0]["eq"].push_back(ui["outputs"][0]["eq"][0]);
    // A fifth routing entry taken into account would set bit 4, 0x10, in the routing byte.
    ui["outputs"][0]["matrix"].push_back(1);
    PrsFile a = PrsFile::from_bytes(test::seed_prs());
    PrsFile b = PrsFile::from_bytes(test::seed_prs());
    ui_to_prs(a, ui);
    ui_to_prs(b, edited_ui());
    EXPECT_EQ(a.buf, b.buf);
}

// The defaults the page fills into a partial preset (tests/page/model.test.mjs reads the same
// table) are what the seed, which holds them, shows.
TEST(UiPreset, DefaultsOfAbsentKeysAreThePagesOwn) {
    std::ifstream in(std::string(D73_SOURCE_DIR) + "/tests/cases/ui_defaults.json");
    // If the table can't be opened, parse throws on the empty input and the test fails.
    const json want = json::parse(in);
    const auto ui = page_of(test::seed_prs());
    EXPECT_EQ(ui["inputs"][0]["comp"]["knee"], want["comp"]["knee"]);
    EXPECT_EQ(ui["inputs"][0]["comp"]["type"], want["comp"]["type"]);
    EXPECT_EQ(ui["outputs"][0]["limiter"]["ratio"], want["limiter"]["ratio"]);
    EXPECT_EQ(ui["outputs"][0]["limiter"]["knee"], want["limiter"]["knee"]);
    EXPECT_EQ(ui["outputs"][0]["xover"]["hp"]["on"], false);
    // A filter that is off has slope byte 0 and so no type of its own; the page still gets one to
    // show.
    EXPECT_EQ(ui["outputs"][0]["xover"]["hp"]["type"], want["xover_type_off"]);
}

// Every value of a channel in the page's shape has a place that says which bytes feed it, so
// one whose bytes the unit never sent is marked unread; and every place names a real value.
TEST(UiPreset, EveryChannelValueHasItsPlaceInTheImage) {
    const auto ui = page_of(test::seed_prs());
    for (const auto& [side, blocks] :
         {std::pair{"inputs", &INPUT_BLOCKS}, {"outputs", &OUTPUT_BLOCKS}}) {
        std::set<std::string> keys, placed;
        for (const auto& item : ui[side][0].items()) keys.insert(item.key());
        for (const PagePlace& p : PAGE_PLACES) {
            // A place spread over a block finds its channels through its field; the others name
            // the block themselves. The comparison below is by address, so it asks for the very
            // same block object and not an equal one.
            const Block& channels = p.spread == PlaceSpread::block ? *p.field->block : *p.channels;
            if (&channels != blocks) continue;
            std::string path = "/" + std::string(side) + "/0/" + p.what;
            // A place that stands for a value in each list item is looked up in the first item.
            if (p.per_item) path += "/0";
            EXPECT_TRUE(ui.contains(ordered_json::json_pointer(path))) << path;
            // Only the part before the first slash is kept, so "a/b" counts for the key "a"; a
            // path without a slash is kept whole because find returns npos.
            placed.insert(std::string(p.what).substr(0, std::string(p.what).find('/')));
        }
        // Set equality reports a channel key that no place covers; the contains check above
        // reports a place whose path is absent from the page.
        EXPECT_EQ(placed, keys) << side;
    }
}

}  // namespace
}  // namespace d73
