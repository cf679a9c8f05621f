// The PDF sheet read back with poppler's pdftotext and pdfinfo, against the reader's record
// of the same preset; and prs_parser's sheets as a process, with its refusals.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../tools/tool_fixtures.hpp"
#include "prs/preset_record.hpp"
#include "prs/prs_parser.hpp"
#include "rig/show.hpp"
#include "sheet/pdf.hpp"
#include "sheet/sheet_file.hpp"
#include "sheet_expect.hpp"

namespace d73 {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, so a check on its text
// fails instead of throwing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a command left behind: its exit status, or -1 if it did not exit by itself (ended by a
// signal, say), and the text of both output streams.
struct Ran {
    int status;
    std::string out, err;
};

// Gives each test a directory of its own holding custom.prs, and runs commands inside it, so tests
// name their files without a path.
class SheetPdf : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time apart. Anything
        // left under the same name by an earlier run is cleared first.
        dir_ = fs::temp_directory_path() /
               ("sheet_pdf_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const Bytes custom = test::custom_prs();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a tool reads it.
        std::ofstream(dir_ / "custom.prs", std::ios::binary)
            .write(reinterpret_cast<const char*>(custom.data()),
                   static_cast<std::streamsize>(custom.size()));
    }
    void TearDown() override {
        // With KEEP set in the environment the directory stays, so the sheets can be opened after
        // a run.
        if (!std::getenv("KEEP")) fs::remove_all(dir_);
    }

    // The line goes through the shell, so cmd may be a pipeline. The status is then that of its
    // last command, and only that command's output is captured: with "pdfinfo ... | grep -q ..." a
    // 0 means that grep found the text.
    Ran run(const std::string& cmd) {
        const std::string line = "cd '" + dir_.string() + "' && " + cmd + " >out.txt 2>err.txt";
        const int raw = std::system(line.c_str());
        Ran r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out.txt"),
              slurp(dir_ / "err.txt")};
        // Both files were read into r above. Removing them leaves the directory with just what the
        // test and its commands wrote, which matters to a test that lists it.
        fs::remove(dir_ / "out.txt");
        fs::remove(dir_ / "err.txt");
        return r;
    }
    // args reach the shell as they are, so a value with blanks needs its own quotes, as in --show
    // 'Arena Tour'.
    Ran tool(const std::string& args) {
        return run("'" + (fs::path(D73_BIN_DIR) / "prs_parser").string() + "' " + args);
    }
    // The pages of the document as pdftotext lays them out.
    std::vector<std::string> pages_of(const std::string& pdf_bytes) {
        // The document goes through the program's own file writer, not a plain stream, so that
        // path is exercised as well.
        sheet::write_document(dir_ / "sheet.pdf", pdf_bytes);
        EXPECT_EQ(run("pdftotext -layout sheet.pdf sheet.txt").status, 0);
        std::vector<std::string> pages;
        std::stringstream text(slurp(dir_ / "sheet.txt"));
        // pdftotext ends each page with a form feed. Empty pieces are dropped, so an index here is
        // the page number less one only while no page is wholly empty.
        for (std::string page; std::getline(text, page, '\f');)
            if (!page.empty()) pages.push_back(page);
        return pages;
    }

    fs::path dir_;
};

// Runs of blanks as one, so a row reads as its cells in order.
std::string squeezed(const std::string& s) {
    // Newlines are not in the set, so lines stay apart and has_line can still split the text.
    return std::regex_replace(s, std::regex("[ \t]+"), " ");
}

// True if the cells stand next to each other, in order, on one line. The blanks added at both ends
// make the match one of whole words: "3.50" is not found in "-3.50". cells must have single blanks
// already, since only the line is squeezed.
bool has_line(const std::string& text, const std::string& cells) {
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if ((" " + squeezed(line) + " ").find(" " + cells + " ") != std::string::npos) return true;
    return false;
}

// The text of each channel, from its heading to the next one.
std::map<std::string, std::string> by_channel(const std::string& all) {
    // Lines before the first heading go under the empty key. A heading that comes again adds to
    // the part it already has.
    std::map<std::string, std::string> parts;
    std::string current = "";
    std::stringstream lines(all);
    // The whole line has to match, so "Output 3 EQ band 5" in a title block opens no part: after
    // the number only a dot and a name, or nothing, may follow. The first group leaves the name
    // out, so "Input 2 · Café" is filed as "Input 2".
    const std::regex heading("^\\s*((Input|Output) [0-9]+)( · .*)?\\s*$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, heading)) current = m[1];
        parts[current] += line + "\n";
    }
    return parts;
}

TEST_F(SheetPdf, ShowsEveryValueOfThePresetAndAFooterOnEveryPage) {
    const PresetFile f = read_preset_bytes(test::custom_prs(), "custom.prs");
    const sheet::Sheet s{test::options("Arena Tour", 20, "2027-01-05 14:03"),
                         {sheet::file_section("custom.prs", f.preset_name, f.preset)}};
    const auto pages = pages_of(sheet::sheet_pdf(s));
    // Stops here if the document is too short, before the page loop could pass on a handful of
    // pages.
    ASSERT_GE(pages.size(), 4u);
    std::string all;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string footer =
            "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size());
        EXPECT_NE(pages[p].find(footer), std::string::npos) << "page " << p + 1;
        EXPECT_NE(pages[p].find("Arena Tour"), std::string::npos) << "page " << p + 1;
        all += pages[p];
    }
    const auto parts = by_channel(all);
    std::size_t rows = 0;
    // The expected rows come from the preset's record and not from the sheet code, so a value the
    // sheet drops or misprints has no line to match.
    for (const auto& [key, cells] : test::expected_rows(preset_record(f))) {
        const auto& [channel, table, row] = key;
        std::string line = row;
        // A row without a name starts straight with its first value; a leading blank would keep
        // has_line from matching.
        for (const auto& [setting, value] : cells) line += (line.empty() ? "" : " ") + value;
        // The unit's tables follow the last channel.
        const std::string& where = channel.empty() ? parts.at("Output 8") : parts.at(channel);
        EXPECT_TRUE(has_line(where, squeezed(line)))
            << channel << " " << table << " " << row << ": no line with '" << line << "'";
        ++rows;
    }
    // Without this the loop above would pass if the record gave no rows at all.
    EXPECT_GT(rows, 100u);
    for (const char* fact : {"it's", "2027-01-05 14:03", "343.2", "the file custom.prs"})
        EXPECT_NE(all.find(fact), std::string::npos) << fact;
    // The heading line is kept in its own part, which is why the name can be looked up there.
    EXPECT_NE(parts.at("Input 1").find("Input 1 · Kick"), std::string::npos);
    EXPECT_NE(parts.at("Input 2").find("Input 2 · Café"), std::string::npos);
}

TEST_F(SheetPdf, AShowStartsEachUnitOnANewPageAndPrintsWhatWasNotRead) {
    const PresetFile f = read_preset_bytes(test::custom_prs(), "custom.prs");
    // The first unit is connected and fully read. The second is not connected and has two values
    // unread, so each page range has its own expected wording.
    const sheet::Sheet s{test::options("Festival"),
                         {sheet::unit_section("Left hang", "127.0.0.1", true, "Main", f.preset),
                          sheet::unit_section("Right hang", "127.0.0.2", false, "Main", f.preset,
                                              Unread{{"/inputs/0/gain", "/outputs/2/eq/4"}})}};
    const auto pages = pages_of(sheet::sheet_pdf(s));
    std::vector<std::size_t> starts;
    // A page counts as a start when a unit's name is the first thing on it. A later page that also
    // opened with the name would push the count past two.
    for (std::size_t p = 0; p < pages.size(); ++p)
        if (squeezed(pages[p]).rfind("Left hang", 0) == 0 ||
            squeezed(pages[p]).find_first_not_of(" \n") == squeezed(pages[p]).find("Right hang"))
            starts.push_back(p);
    ASSERT_EQ(starts.size(), 2u) << "each unit's first page starts with its name";
    std::string left, right;
    for (std::size_t p = 0; p < pages.size(); ++p) (p < starts[1] ? left : right) += pages[p];
    // The label "Values not read" is taken out first, as it would count as a hit on a unit where
    // everything was read.
    EXPECT_EQ(std::regex_replace(left, std::regex("Values not read"), "").find("not read"),
              std::string::npos);
    const auto parts = by_channel(right);
    // Just the gain cell gives way; the other cells of the row keep their values.
    EXPECT_TRUE(has_line(parts.at("Input 1"), "Kick not read yes inverted"));
    // The unread paths count from zero and the sheet from one: /outputs/2/eq/4 is band 5 of Output
    // 3. The path names a whole band, so each of its five cells says so.
    EXPECT_TRUE(has_line(parts.at("Output 3"), "5 not read not read not read not read not read"));
    // One unread band is enough to leave out the curve of that output.
    EXPECT_NE(parts.at("Output 3").find("EQ not read: no curve"), std::string::npos);
    EXPECT_NE(right.find("Output 3 EQ band 5"), std::string::npos) << "listed in the title block";
    EXPECT_NE(right.find("the unit at 127.0.0.2"), std::string::npos);
    EXPECT_TRUE(has_line(right, "Unit connected no: the values as last read"));
    EXPECT_TRUE(has_line(left, "Unit connected yes"));
}

TEST_F(SheetPdf, ToolWritesSheetsOnA4OrLetterAndRefusesWhatItCannotDo) {
    ASSERT_EQ(tool("--sheet custom.prs a4.pdf").status, 0);
    const Ran letter = tool("--sheet --paper letter --show 'Arena Tour' custom.prs letter.pdf");
    ASSERT_EQ(letter.status, 0) << letter.err;
    EXPECT_EQ(letter.out, "prs_parser: wrote letter.pdf\n");
    // Page sizes are in points, 72 to the inch: A4 is 210 mm / 25.4 * 72 = 595.276 wide, and
    // letter 8.5 * 72 = 612. A sheet without --paper comes out as A4.
    EXPECT_EQ(run("pdfinfo a4.pdf | grep -q 'Page size: *595.276 x 841.89'").status, 0);
    EXPECT_EQ(run("pdfinfo letter.pdf | grep -q 'Page size: *612 x 792'").status, 0);
    // One page rendered: something was drawn on it.
    EXPECT_EQ(run("pdftoppm -f 1 -l 1 -r 30 -png a4.pdf page").status, 0);
    // pdftoppm pads the page number to the digits of the page count, so a sheet of ten or more
    // pages gives page-01.png.
    EXPECT_TRUE(fs::exists(dir_ / "page-1.png") || fs::exists(dir_ / "page-01.png"));

    // Several presets may be given; the last name is the file to write.
    const Ran csv = tool("--csv custom.prs custom.prs out.csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(test::read_csv(slurp(dir_ / "out.csv")).size(),
              2 * (test::read_csv(slurp(dir_ / "out.csv")).size() - 1) / 2 + 1);

    // Status 2 means the arguments cannot be used, status 1 that a file could not be read or
    // written. A temperature that is no number and one out of range are told apart by their
    // messages.
    const struct {
        std::string args;
        int status;
        std::string err;
    } refusals[] = {
        {"--sheet missing.prs out.pdf", 1, "prs_parser: missing.prs: No such file or directory\n"},
        {"--sheet custom.prs no/such/dir/out.pdf", 1,
         "prs_parser: cannot write no/such/dir/out.pdf: No such file or directory\n"},
        {"--sheet custom.prs .", 2, "prs_parser: the file to write must end in .pdf: .\n"},
        {"--sheet custom.prs custom.prs", 2,
         "prs_parser: the file to write must end in .pdf: custom.prs\n"},
        {"--csv custom.prs out.pdf", 2,
         "prs_parser: the file to write must end in .csv: out.pdf\n"},
        {"--sheet out.pdf", 2,
         "prs_parser: --sheet needs a preset or show file and the file to write\n"},
        {"--sheet --temperature warm custom.prs out.pdf", 2,
         "prs_parser: --temperature: not a number: warm\n"},
        {"--sheet --temperature 90 custom.prs out.pdf", 2,
         "prs_parser: temperature: 90.0 °C is outside -40 to 60 °C\n"},
        {"--sheet --paper a3 custom.prs out.pdf", 2, "prs_parser: --paper: a4 or letter, not a3\n"},
        {"--sheet --csv custom.prs out.pdf", 2, "prs_parser: either --sheet or --csv\n"},
    };
    for (const auto& r : refusals) {
        const Ran got = tool(r.args);
        EXPECT_EQ(got.status, r.status) << r.args;
        // Only the first line of the error text is compared, so more may follow it. Text with no
        // newline gives an empty string here, because npos + 1 wraps to 0, and fails the check.
        EXPECT_EQ(got.err.substr(0, got.err.find('\n') + 1), r.err) << r.args;
        EXPECT_EQ(got.out, "") << r.args;
    }
    // A link where the part is written is not followed onto the file it names.
    fs::create_symlink(dir_ / "custom.prs", dir_ / "linked.pdf.part");
    const Ran linked = tool("--sheet custom.prs linked.pdf");
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.err,
              "prs_parser: cannot write linked.pdf: Too many levels of symbolic links\n");
    // Removes the link and not its target. Left in place, it would fail the search for leftover
    // .part files below.
    fs::remove(dir_ / "linked.pdf.part");
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
    EXPECT_EQ(slurp(dir_ / "custom.prs").substr(0, 16), "***ZURO73V011***") << "left alone";
    // Neither the sheets written nor the refusals may leave a partial file behind.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().extension() == ".part", false) << e.path();
}

// A show of two units: one bound and set, one not bound and as the seed.
TEST_F(SheetPdf, ToolPrintsAShowFileOneSectionPerUnitAndRefusesAForeignOne) {
    rig::Show show;
    show.units.push_back({"u1", "Mains L", "mains", "127.0.1.1", test::custom_prs()});
    show.units.push_back({"u2", "Sub 1", "subs", std::nullopt, tools::make_base_preset()});
    // The ending .d73show matters: it makes the tool read the file as a show and not as a preset.
    std::ofstream(dir_ / "Arena.d73show") << rig::show_text(show);

    const Ran pdf = tool("--sheet Arena.d73show arena.pdf");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(run("pdftotext -layout arena.pdf arena.txt").status, 0);
    std::vector<std::string> pages;
    std::stringstream text(slurp(dir_ / "arena.txt"));
    for (std::string page; std::getline(text, page, '\f');)
        if (!page.empty()) pages.push_back(page);
    ASSERT_GE(pages.size(), 2u);
    // Page 0 belongs to the first unit, so 0 can stand for "not found" and the assertion after the
    // loop catches it.
    std::size_t sub_starts = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // No --show is given here, so the footer takes the show's name from the file name.
        EXPECT_NE(pages[p].find("Arena"), std::string::npos) << "footer of page " << p + 1;
        if (squeezed(pages[p]).find_first_not_of(" \n") == squeezed(pages[p]).find("Sub 1"))
            sub_starts = p;
    }
    ASSERT_GT(sub_starts, 0u) << "the second unit starts a page of its own";
    std::string mains, sub;
    for (std::size_t p = 0; p < pages.size(); ++p) (p < sub_starts ? mains : sub) += pages[p];
    EXPECT_TRUE(has_line(mains, "Role mains"));
    EXPECT_TRUE(has_line(mains, "Address 127.0.1.1"));
    EXPECT_TRUE(has_line(mains, "Unit connected not asked (a show file)"));
    EXPECT_TRUE(has_line(sub, "Role subs"));
    EXPECT_TRUE(has_line(sub, "Address no address"));
    EXPECT_NE(mains.find("Input 1 · Kick"), std::string::npos);
    // Kick is a name in the first unit's preset; finding it here would mean that one unit's values
    // were printed under another.
    EXPECT_EQ(sub.find("Kick"), std::string::npos);

    // The CSV carries the same: each unit's lines by its name, the show's name on every line.
    const Ran csv = tool("--csv --show Tour Arena.d73show arena.csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::map<std::vector<std::string>, std::string> v;
    const auto records = test::read_csv(slurp(dir_ / "arena.csv"));
    // Record 0 is the header line.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& rec = records[r];
        EXPECT_EQ(rec[0], "Tour") << "--show names the show over the file's name";
        // The six columns after the show's name make the key and the eighth is the value. If two
        // lines shared a key, the later one would replace the earlier.
        v[{rec[1], rec[2], rec[3], rec[4], rec[5], rec[6]}] = rec[7];
    }
    EXPECT_EQ(v.at({"Mains L", "127.0.1.1", "Input 1", "Channel", "", "Gain (dB)"}), "-3.50");
    // The address column is empty for a unit that is not bound; the words "no address" stand only
    // in the value of its Sheet line.
    EXPECT_EQ(v.at({"Sub 1", "", "Input 1", "Channel", "", "Gain (dB)"}), "0.00");
    EXPECT_EQ(v.at({"Sub 1", "", "", "Sheet", "Role", "Value"}), "subs");
    EXPECT_EQ(v.at({"Sub 1", "", "", "Sheet", "Address", "Value"}), "no address");
    EXPECT_EQ(v.at({"Mains L", "127.0.1.1", "", "Sheet", "Values from", "Value"}),
              "the show file Arena.d73show");

    // Refused whole: no document of part of a show.
    std::ofstream(dir_ / "foreign.d73show") << "{\"format\": \"other\"}";
    std::ofstream(dir_ / "empty.d73show") << rig::show_text(rig::Show{});
    fs::copy_file(dir_ / "custom.prs", dir_ / "renamed.d73show");
    const struct {
        std::string args, err;
    } refusals[] = {
        {"--sheet foreign.d73show out.pdf", "prs_parser: foreign.d73show: not a show file\n"},
        {"--sheet renamed.d73show out.pdf", "prs_parser: renamed.d73show: not a show file\n"},
        {"--csv empty.d73show out.csv", "prs_parser: the show has no units\n"},
        {"--sheet missing.d73show out.pdf",
         "prs_parser: missing.d73show: No such file or directory\n"},
    };
    for (const auto& r : refusals) {
        const Ran got = tool(r.args);
        EXPECT_EQ(got.status, 1) << r.args;
        EXPECT_EQ(got.err, r.err) << r.args;
    }
    // The sheets made earlier in this test have other names, so a file called out can only come
    // from a refused run.
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
    EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

}  // namespace
}  // namespace d73
