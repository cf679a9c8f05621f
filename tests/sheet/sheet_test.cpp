// The sheet's tables and CSV against the reader's record of the same preset, values not
// read, a show of two units, and the filter maths held to the page's table of cases.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "../tools/tool_fixtures.hpp"
#include "prs/live_preset.hpp"
#include "prs/preset_record.hpp"
#include "prs/prs_parser.hpp"
#include "sheet/csv.hpp"
#include "sheet/filters.hpp"
#include "sheet/pdf.hpp"
#include "sheet/sheet.hpp"
#include "sheet_expect.hpp"

namespace d73 {
namespace {

using nlohmann::json;
using sheet::NOT_READ;

// Parses anew at each call, so a test can change its copy freely. The name given here is what the
// tests look for in the Unit column.
PresetFile custom() {
    return read_preset_bytes(test::custom_prs(), "custom.prs");
}

// Passes on the file name, preset name and values of a parsed file, the three things a section
// made from a file needs.
sheet::SheetSection file_section(const PresetFile& f) {
    return sheet::file_section(f.file, f.preset_name, f.preset);
}

// The CSV by (unit, channel, table, row, setting); a key twice is a fault.
std::map<std::vector<std::string>, std::string> csv_values(const std::string& text) {
    const auto records = test::read_csv(text);
    // Pins the column order that the numeric indexes below and in other tests rely on. On empty
    // text at(0) throws and the test fails.
    EXPECT_EQ(records.at(0), (std::vector<std::string>{"Show", "Unit", "Address", "Channel",
                                                       "Table", "Row", "Setting", "Value"}));
    std::map<std::vector<std::string>, std::string> values;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& rec = records[r];
        // These rows list what was not read rather than hold a setting, so they stay out of the
        // map.
        if (rec[4] == "Values not read") continue;
        // Show and Address are not part of the key, so two units in one sheet must have different
        // names to be told apart.
        const std::vector<std::string> key{rec[1], rec[3], rec[4], rec[5], rec[6]};
        // emplace keeps the first value and reports false when the key is already there, which
        // turns a duplicate row into a test failure.
        EXPECT_TRUE(values.emplace(key, rec[7]).second) << "twice: " << rec[3] << " " << rec[4];
    }
    return values;
}

TEST(SheetCsv, ReadsBackEveryValueOfThePreset) {
    const PresetFile f = custom();
    sheet::Sheet s{test::options("Arena, \"B\" stage"), {file_section(f)}};
    const std::string text = sheet::sheet_csv(s);
    const auto values = csv_values(text);
    // The expected text comes from the JSON record, not from the sheet's own tables, so a decoding
    // error in one of them shows as a difference.
    const auto expected = test::expected_rows(preset_record(f));
    std::size_t checked = 0;
    // The check runs one way: each expected cell must be in the CSV, while additional CSV rows,
    // such as delays in metres, are not compared here.
    for (const auto& [key, cells] : expected) {
        for (const auto& [setting, want] : cells) {
            const auto it = values.find(
                {"custom.prs", std::get<0>(key), std::get<1>(key), std::get<2>(key), setting});
            // Must be an ASSERT, since the next check dereferences the iterator.
            ASSERT_NE(it, values.end()) << std::get<0>(key) << " " << std::get<1>(key) << " "
                                        << std::get<2>(key) << " " << setting;
            EXPECT_EQ(it->second, want) << std::get<0>(key) << " " << std::get<1>(key) << " "
                                        << std::get<2>(key) << " " << setting;
            ++checked;
        }
    }
    // Guards against a record that yields few or no rows, with which the loops above would pass
    // without proving much.
    EXPECT_GT(checked, 400u);
    // The show's name with a comma and quotes survives the quoting.
    EXPECT_EQ(test::read_csv(text).at(1).at(0), "Arena, \"B\" stage");
}

TEST(SheetCsv, DelaysInMetresFollowTheTemperature) {
    const PresetFile f = custom();  // output 1 is delayed by 682.656 ms
    // Builds a whole sheet at the given temperature and reads the cell back as a number; stod
    // throws if the cell holds words instead.
    const auto metres = [&](double celsius) {
        sheet::Sheet s{test::options("", celsius), {file_section(f)}};
        return std::stod(csv_values(sheet::sheet_csv(s))
                             .at({"custom.prs", "Output 1", "Channel", "", "Delay (m)"}));
    };
    // 682.656 ms is 0.682656 s, so about 234.29 m at 20 degrees and 226.16 m at 0. The tolerance
    // is half of the second decimal place.
    EXPECT_NEAR(metres(20), 0.682656 * 343.21, 0.005);
    EXPECT_NEAR(metres(0), 0.682656 * 331.3, 0.005);
    EXPECT_NEAR(sheet::speed_of_sound(20), 343.2, 0.05);
    // NaN compares false with any bound, so a range check must be written to refuse it as well as
    // 61 and -41.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 61.0, -41.0})
        EXPECT_THROW(sheet::speed_of_sound(bad), std::invalid_argument) << bad;
}

TEST(SheetCsv, ValuesNotReadPrintNotReadAndNoNumber) {
    const PresetFile f = custom();
    auto section = file_section(f);
    // The section starts as one from a file and is relabelled as a unit's; its preset values stay,
    // which is why the neighbours below still have known text.
    section.from = sheet::From::unit;
    section.unit_name = "Left hang";
    section.address = "127.0.0.1";
    // Indexes in these paths count from 0 while the sheet counts from 1: /outputs/2/eq/4 is band 5
    // of output 3. The last two paths both concern output 1's limiter.
    section.unread.paths = {"/inputs/0/gain",       "/inputs/0/muted",      "/inputs/1/comp",
                            "/outputs/0/xover/hp",  "/outputs/0/link_mask", "/outputs/2/eq/4",
                            "/outputs/3/matrix_db", "/outputs/0/limiter",   "/outputs/0/lim"};
    const sheet::Sheet s{{}, {section}};
    const auto values = csv_values(sheet::sheet_csv(s));
    const auto at = [&](const std::string& ch, const std::string& table, const std::string& row,
                        const std::string& setting) {
        return values.at({"Left hang", ch, table, row, setting});
    };
    // Not read, each cell of it.
    EXPECT_EQ(at("Input 1", "Channel", "", "Gain (dB)"), NOT_READ);
    EXPECT_EQ(at("Input 1", "Channel", "", "Mute"), NOT_READ);
    // One path for a whole block must blank its separate cells, not just one of them.
    for (const char* setting : {"Active", "Type", "Ratio", "Threshold (dB)", "Knee (dB)"})
        EXPECT_EQ(at("Input 2", "Compressor", "", setting), NOT_READ) << setting;
    for (const char* setting : {"On", "Slope", "Frequency (Hz)"})
        EXPECT_EQ(at("Output 1", "Crossover", "High-pass", setting), NOT_READ) << setting;
    for (const char* setting : {"Type", "Frequency (Hz)", "Gain (dB)", "Q", "Bypassed"})
        EXPECT_EQ(at("Output 3", "EQ", "5", setting), NOT_READ) << setting;
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(at("", "Mix levels (dB)", "Output 4", "Input " + std::to_string(i)), NOT_READ);
    EXPECT_EQ(at("", "Links", "Output 1", "Link mask"), NOT_READ);
    EXPECT_EQ(at("Output 1", "Limiter", "", "Threshold (dB)"), NOT_READ);
    // Their neighbours are read.
    EXPECT_EQ(at("Input 1", "Channel", "", "Name"), "Kick");
    // These cells sit beside unread ones, such as the low-pass beside the high-pass, so a mark
    // that spreads too far fails here.
    EXPECT_EQ(at("Input 1", "Channel", "", "Polarity"), "inverted");
    EXPECT_EQ(at("Input 2", "Gate", "", "Active"), "no");
    EXPECT_EQ(at("Output 1", "Crossover", "Low-pass", "On"), "no");
    EXPECT_EQ(at("Output 3", "EQ", "4", "Type"), "Peak");
    EXPECT_EQ(at("", "Mix levels (dB)", "Output 3", "Input 1"), "0.00");
    EXPECT_EQ(at("", "Routing", "Output 1", "Input 3"), "on");

    // Nine paths give eight entries, because the two limiter paths end in the same words.
    const auto content = sheet::section_content(section, {});
    // In the order of the places, each once in words.
    EXPECT_EQ(content.unread, (std::vector<std::string>{
                                  "Input 1 gain", "Input 1 mute", "Input 2 compressor",
                                  "Output 1 high-pass", "Output 1 links", "Output 3 EQ band 5",
                                  "Output 4 mix levels", "Output 1 limiter"}));
    // A curve needs every band and both filters.
    EXPECT_FALSE(content.channels.at(4).plot) << "output 1: high-pass not read";
    // Channels are stored inputs first: 0 to 3 are the inputs and 4 onwards the outputs, so index
    // 6 is output 3.
    EXPECT_FALSE(content.channels.at(6).plot) << "output 3: band 5 not read";
    EXPECT_TRUE(content.channels.at(5).plot);
    // Input 1's gain and mute were not read, yet neither stops its curve from being drawn.
    EXPECT_TRUE(content.channels.at(0).plot) << "input 1: its EQ was read";
    // The title block is checked by row position, so a row added above these two shifts both
    // indexes.
    EXPECT_EQ(content.title_block.rows.at(4).at(1), "the unit at " + section.source);
    EXPECT_EQ(content.title_block.rows.at(5).at(1), "no: the values as last read");
}

TEST(SheetCsv, AShowHasOneSectionPerUnit) {
    const PresetFile f = custom();
    auto left = file_section(f),
         right = file_section(read_preset_bytes(tools::make_base_preset(), "seed.prs"));
    left = sheet::unit_section("Left hang", "127.0.0.1", true, "Show A", f.preset);
    // The right section keeps the seed preset's values and takes only the name, address and origin
    // of a unit, so the two units differ in their channel names.
    right.unit_name = "Right hang";
    right.address = "127.0.0.2";
    right.from = sheet::From::unit;
    const sheet::Sheet s{test::options("Festival"), {left, right}};
    const auto records = test::read_csv(sheet::sheet_csv(s));
    std::map<std::string, std::set<std::string>> channels;
    for (std::size_t r = 1; r < records.size(); ++r) {
        EXPECT_EQ(records[r][0], "Festival");
        // A set counts each channel once however many rows it has. Rows of the unit's own tables
        // add the empty name, hence 4 inputs + 8 outputs + 1 = 13.
        channels[records[r][1] + "@" + records[r][2]].insert(records[r][3]);
    }
    // Checked before the lookups below, because indexing a map with a missing key would add an
    // empty entry.
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels["Left hang@127.0.0.1"].size(), 13u) << "12 channels and the unit's rows";
    EXPECT_EQ(channels["Right hang@127.0.0.2"].size(), 13u);
    const auto values = csv_values(sheet::sheet_csv(s));
    EXPECT_EQ(values.at({"Left hang", "Input 1", "Channel", "", "Name"}), "Kick");
    EXPECT_EQ(values.at({"Right hang", "Input 1", "Channel", "", "Name"}), "IN 1");
    EXPECT_EQ(values.at({"Left hang", "", "Sheet", "Preset", "Value"}), "Show A");
}

// Whatever the bytes hold (unnamed types and slopes, frequencies beyond any finite value, names
// of control characters), a sheet is made and every value is text a reader takes.
TEST(SheetCsv, AnyImageMakesASheet) {
    // Gives the number of CSV records for a preset, header included.
    const auto lines_of = [](const Preset& p) {
        const sheet::Sheet s{test::options("Any"),
                             {sheet::unit_section("U", "127.0.0.1", true, "P", p)}};
        return test::read_csv(sheet::sheet_csv(s)).size();
    };
    // The layout does not depend on the values, so a known preset supplies the count that random
    // images must match.
    const std::size_t lines = lines_of(custom().preset);
    // The fixed seed makes the same images on each run, so the round number in a failure is enough
    // to repeat it.
    std::mt19937 random(73);
    for (int round = 0; round < 100; ++round) {
        Bytes image(STATE_IMAGE_LEN);
        // The generator gives 32 bits; the cast keeps the low eight.
        for (auto& b : image) b = static_cast<std::uint8_t>(random());
        const sheet::Sheet s{
            test::options("Any"),
            {sheet::unit_section("U", "127.0.0.1", true, "P", decode_preset(image))}};
        const auto records = test::read_csv(sheet::sheet_csv(s));
        ASSERT_EQ(records.size(), lines) << "round " << round;
        // Column 7 is the value. The header passes through the same check harmlessly.
        for (const auto& rec : records)
            ASSERT_EQ(rec.at(7).find("nan"), std::string::npos) << "round " << round;
        // Making a PDF is tried for the first three images only. rfind from position 0 can match
        // nowhere but at the start, so this tests the prefix.
        if (round < 3) {
            EXPECT_EQ(sheet::sheet_pdf(s).rfind("%PDF-", 0), 0u) << "round " << round;
        }
    }
}

TEST(SheetNumbers, FixedDecimalsTieToEvenOnTheExactValue) {
    // 0.375 is an exact tie as well, and goes up because 8 is even. 2.675 has no exact binary form
    // and is stored slightly below, so it goes down to 2.67.
    const struct {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},                       // exact tie, to even
        {0.375, 2, "0.38"}, {2.675, 2, "2.67"},   // just below the tie in binary
        {2.5, 0, "2"},      {-0.001, 2, "0.00"},  // no negative zero
        {-3.5, 1, "-3.5"},  {682.656, 3, "682.656"},
    };
    for (const auto& c : cases) EXPECT_EQ(sheet::fixed(c.v, c.decimals), c.text) << c.v;
    // NaN has no digits to print, so it gets the same words as a value that was not read.
    EXPECT_EQ(sheet::fixed(std::nan(""), 2), NOT_READ);
}

TEST(SheetLinks, GroupsAreTheOnesThePageAndTheSessionMake) {
    std::ifstream in(std::string(D73_SOURCE_DIR) + "/tests/cases/link_groups.json");
    // parse throws if the file is missing or malformed, so a lost table fails the test instead of
    // passing with no cases.
    const json table = json::parse(in);
    for (const json& row : table["cases"]) {
        const auto masks = row["masks"].get<std::vector<unsigned>>();
        // Each case gives one expected member list per position, counted from 0, and the same
        // masks are asked about from each position.
        for (std::size_t p = 0; p < masks.size(); ++p)
            EXPECT_EQ(sheet::link_members(masks, static_cast<int>(p)),
                      row["members"][p].get<std::vector<int>>())
                << row["what"].get<std::string>() << ", position " << p;
    }
}

TEST(SheetLinks, ASheetNamesEachChannelsGroupAndNoneWhenAMaskWasNotRead) {
    PresetFile f = custom();
    // 3 is binary 11, bits 0 and 1, which stand for the first two inputs.
    f.preset.inputs[0].link = 3;  // inputs 1-2
    // Input 2's own mask is empty, yet it must still show input 1: the link counts from either
    // side.
    f.preset.inputs[1].link = 0;
    // Made after the masks are changed, so that the section carries the new ones.
    auto section = file_section(f);
    const auto linked = [&](const sheet::SheetSection& s, const std::string& row) {
        return csv_values(sheet::sheet_csv({test::options(""), {s}}))
            .at({"custom.prs", "", "Links", row, "Linked with"});
    };
    EXPECT_EQ(linked(section, "Input 1"), "Input 2");
    EXPECT_EQ(linked(section, "Input 2"), "Input 1");
    EXPECT_EQ(linked(section, "Input 3"), "none");
    EXPECT_EQ(linked(section, "Output 1"), "none");
    // Input 4 is in neither group checked here, but its unknown mask could link it to any input.
    // Outputs form a separate block and keep their answer.
    section.unread.paths = {"/inputs/3/link_mask"};
    EXPECT_EQ(linked(section, "Input 1"), NOT_READ) << "a group rests on every mask of its block";
    EXPECT_EQ(linked(section, "Output 1"), "none");
}

TEST(SheetFilters, MeetTheTableThePageIsHeldTo) {
    std::ifstream in(std::string(D73_SOURCE_DIR) + "/tests/cases/filter_response.json");
    const json table = json::parse(in);
    // The tolerance is stored with the cases, so changing it there changes it for this test too.
    const double tol = table["tolerance_db"];
    const auto& axis = sheet::response_axis();
    // Stops here on a wrong size, before the points are indexed below.
    ASSERT_EQ(axis.size(), table["axis"]["points"].get<std::size_t>());
    EXPECT_DOUBLE_EQ(axis.front(), table["axis"]["first"].get<double>());
    EXPECT_NEAR(axis.back(), table["axis"]["last"].get<double>(), 1e-9);
    EXPECT_NEAR(axis[100], table["axis"]["at_100"].get<double>(), 1e-6);
    for (const auto& c : table["bands"]) {
        const auto& b = c["band"];
        // The values are matched by position, so their order must follow the shape's own.
        const sheet::BandShape band{b["t"], b["f"], b["g"], b["q"], b["bypass"]};
        // Here p[0] is an index into the axis, and at() throws if it lies outside; p[1] is the
        // expected level in dB.
        for (const auto& p : c["at"])
            EXPECT_NEAR(sheet::band_db(band, axis.at(p[0].get<std::size_t>())), p[1].get<double>(),
                        tol)
                << c["what"] << " at point " << p[0];
    }
    for (const auto& c : table["filters"]) {
        const auto& f = c["filter"];
        const sheet::FilterShape filter{f["on"], f["f"], f["type"]};
        // Unlike the bands above, p[0] is handed to the function directly and is not looked up in
        // the axis.
        for (const auto& p : c["at"])
            EXPECT_NEAR(sheet::xover_db(filter, p[0], c["high"]), p[1].get<double>(), tol)
                << c["what"] << " at " << p[0];
    }
}

}  // namespace
}  // namespace d73
