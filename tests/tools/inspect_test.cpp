// The tool's text forms on presets in memory, and its command line without files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "prs/prs_parser.hpp"
#include "prs/unread_record.hpp"
#include "tool_fixtures.hpp"
#include "tools/prs_inspect.hpp"

namespace d73::tools {
namespace {

// One band from raw values: gain 120 is 0 dB, 10 a dB; frequency raw r is 20 * 10^(r/100) Hz.
EqBand band(std::uint8_t type, std::uint16_t gain, std::uint16_t freq) {
    // No text expected from these bands shows q, so one fixed value serves them all.
    return {.gain = gain, .freq = freq, .q = 10, .type = type};
}

TEST(EqSummary, ListsOnlyBandsThatShape) {
    // An empty list and a type 0 band at 0 dB both give the flat text; the same band is listed as
    // soon as its gain leaves 120.
    EXPECT_EQ(eq_summary({}, 0), "EQ flat");
    const EqBand flat[] = {band(0, 120, 170)};
    EXPECT_EQ(eq_summary(flat, 0), "EQ flat");
    const EqBand boost[] = {band(0, 150, 170)};
    // Raw gain 150 is (150 - 120) / 10 = +3.0 dB, and raw frequency 170 is 20 * 10^1.7 = 1002.4
    // Hz, printed as 1002.
    EXPECT_EQ(eq_summary(boost, 0), "EQ b1:1002Hz+3.0dB/Peak");
    // 20.5 Hz and 23.5 Hz: whole hertz, ties to even. Band 4 is bypassed.
    const EqBand several[] = {band(0, 121, 1), band(0, 119, 7), band(7, 120, 0), band(2, 210, 290),
                              band(9, 120, 70)};
    // Bit 0 of the mask is band 1, so 0x08 drops band 4 despite its +9.0 dB, and band 5 keeps its
    // number. The hertz value is rounded twice: raw 7 is 23.498 Hz, first 23.5 and then the even
    // 24, where a single rounding would give 23. A gain of 0 dB hides a type 0 band but not types
    // 7 and 9, and type 9 prints as its number.
    EXPECT_EQ(
        eq_summary(several, 0x08),
        "EQ b1:20Hz+0.1dB/Peak, b2:24Hz-0.1dB/Peak, b3:20Hz+0.0dB/Allpass1, b5:100Hz+0.0dB/type9");
}

TEST(Summary, LinesOfTheCustomFixture) {
    std::istringstream lines(summary(read_preset_bytes(test::custom_prs(), "custom.prs")));
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    // This has to be an ASSERT: with fewer lines the test must stop before it indexes got, which
    // goes up to 19.
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(got[0], "File: custom.prs  (67108 bytes)");
    EXPECT_EQ(got[1], "Format: ***ZURO73V011***   Preset: \"it's\"");
    EXPECT_EQ(got[4],
              "  IN1  Kick      gain   -3.5 dB   delay    0.0 ms   MUTE \u00d8180 "
              "EQ b1:1002Hz+3.0dB/Peak, b2:100Hz+0.0dB/HP-12, b4:502Hz-0.1dB/Peak  gate -40.0dB  "
              "comp 1:4@-10.5dB");
    // The name column is ten characters wide, counted in characters and not in UTF-8 bytes: the
    // accented name gets six spaces, just as Kick does.
    EXPECT_EQ(
        got[5],
        "  IN2  Caf\u00e9      gain   12.0 dB   delay   1.24 ms   EQ b8:10024Hz+0.2dB/Lo-shelf");
    EXPECT_EQ(got[10],
              "  OUT1 Main L    gain    0.0 dB   delay 682.656 ms   src[1+3] HPF 100Hz/BW-12 LPF "
              "off   EQ flat  lim -3.0dB");
    // An output without sources prints a dash between the brackets, and the limiter text seen on
    // OUT1 is left out altogether.
    EXPECT_EQ(got[11],
              "  OUT2 Sub       gain  -60.0 dB   delay    0.0 ms   MUTE src[-] HPF 30Hz/LR-24 LPF "
              "89Hz/LR-48   EQ flat");
    EXPECT_EQ(got[19], "FIR block: HAS DATA   loaded FIR files: 1");
}

TEST(Diff, ListsEveryDifferingOffsetWithMissingBytesAsDashes) {
    Bytes a(1500, 0);
    Bytes b = a;
    b[5] = 0xAB;
    b[1446] = 0x01;
    b.push_back(0x7F);
    // Offset 1500 exists only in b, so the extra byte counts as a difference and the total is
    // three.
    EXPECT_EQ(diff_listing(diff(ByteView(a), ByteView(b))),
              "3 differing byte(s):\n"
              "  offset 5 (0x0005): 0x00 -> 0xab\n"
              "  offset 1446 (0x05a6): 0x00 -> 0x01\n"
              "  offset 1500 (0x05dc): -- -> 0x7f\n");
    EXPECT_EQ(diff_listing(diff(ByteView(b), ByteView(a))).substr(0, 21), "3 differing byte(s):\n");
    EXPECT_EQ(diff_listing(diff(ByteView(a), ByteView(a))), "0 differing byte(s):\n");
    // Offsets are padded to four hex digits but not cut to four: 65536 needs five. The second view
    // leaves out the last byte, so the dashes are now on the right.
    Bytes big(65537, 1);
    EXPECT_EQ(diff_listing(diff(ByteView(big), ByteView(big.data(), 65536))),
              "1 differing byte(s):\n  offset 65536 (0x10000): 0x01 -> --\n");
}

struct ToolRun {
    int status;
    std::string out, err;
};

// Calls the tool's main function in this process, with string streams in place of the console;
// args starts at the first real argument, without a program name.
ToolRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = prs_main(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(PrsMain, ArgumentsWithoutFilesToRead) {
    const ToolRun none = run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, usage_text());
    EXPECT_EQ(run({"--json", "--verbose"}).status, 2);
    // Zero, one and three files, with the flag in different places. The test creates none of them,
    // so the count must be checked before a file is opened, or another message would appear.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--diff"}, {"a", "--diff"}, {"a", "b", "--diff", "c"}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "prs_parser: --diff needs exactly two files\n");
    }
}

// Help and version win over everything else on the line, files and --diff included.
TEST(PrsMain, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {{"--help"}, usage_text()},
        {{"-h"}, usage_text()},
        {{"a.prs", "--diff", "-h"}, usage_text()},
        {{"--version"}, "prs_parser " D73_VERSION "\n"},
        {{"--json", "--version", "a.prs"}, "prs_parser " D73_VERSION "\n"},
    };
    for (const auto& r : rows) {
        const ToolRun got = run(r.args);
        EXPECT_EQ(got.status, 0) << r.args.front();
        EXPECT_EQ(got.out, r.out) << r.args.front();
        EXPECT_EQ(got.err, "") << r.args.front();
    }
}

}  // namespace
}  // namespace d73::tools

namespace d73::tools {
namespace {

// A backup of a partial read: its summary says which values are not the unit's, and a
// record that cannot be read counts every value as not read; the JSON dump is unchanged.
TEST(PrsMain, SummaryNamesTheValuesAPartialBackupDidNotRead) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("d73-partial-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "partial.prs";
    std::filesystem::copy_file(std::filesystem::path(D73_SOURCE_DIR) / "resources/00_base.prs",
                               file, std::filesystem::copy_options::overwrite_existing);
    // Taken before the record exists, as the reference for the JSON comparison further down.
    const std::string json_before = run({"--json", file.string()}).out;
    EXPECT_EQ(run({file.string()}).out.find("Not read from the unit"), std::string::npos);

    write_unread_record(file, known_except({5}));
    const ToolRun partial = run({file.string()});
    EXPECT_EQ(partial.status, 0);
    // The search text ends after the first two of the nine paths, so it matches whatever follows
    // them.
    EXPECT_NE(partial.out.find("Not read from the unit (9 values; the file holds the template's "
                               "there): /inputs/1/eq/5 /inputs/1/eq/6"),
              std::string::npos)
        << partial.out;
    EXPECT_EQ(run({"--json", file.string()}).out, json_before);

    // The unnamed stream closes at the end of this statement, so the broken text is on disk before
    // file_unread looks for it. An empty KnownBits stands for nothing read, which is the expected
    // fallback.
    std::ofstream(unread_record_path(file)) << "{not json";
    EXPECT_EQ(file_unread(file).paths, unread_of(KnownBits{}).paths);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace d73::tools
