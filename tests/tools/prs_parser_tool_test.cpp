// prs_parser run as a process on fixture files: exact outputs and exit statuses.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tool_fixtures.hpp"

namespace d73 {
namespace {

namespace fs = std::filesystem;

// run() changes folder before it starts the tool, so D73_BIN_DIR has to be a path that still holds
// from there.
const fs::path TOOL = fs::path(D73_BIN_DIR) / "prs_parser";
// The golden files sit in the source tree, so an update run changes the sources themselves.
const fs::path GOLDEN = fs::path(D73_SOURCE_DIR) / "tests" / "tools" / "fixtures";

// Reads in binary so that outputs compare byte for byte. A file that cannot be opened gives an
// empty string, so a missing golden file shows up as a mismatch with any real output.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PrsParserTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together give each test its own folder, even when several test
        // processes run at once. A leftover folder of the same name is cleared first.
        dir_ = fs::temp_directory_path() /
               ("prs_tool_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write("custom.prs", test::custom_prs());
        write("seed.prs", tools::make_base_preset());
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const Bytes& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a later run() reads it.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    struct Result {
        int status;
        std::string out, err;
    };

    // Runs the tool inside the fixture folder so that paths print as typed.
    Result run(const std::string& args) {
        // The paths are quoted for the shell but args is not, so the shell splits it into separate
        // arguments. With && the tool does not start if the folder cannot be entered.
        const std::string cmd = "cd '" + dir_.string() + "' && '" + TOOL.string() + "' " + args +
                                " >stdout.txt 2>stderr.txt";
        const int raw = std::system(cmd.c_str());
        // std::system returns a wait status, which must be decoded to get the exit status; -1
        // marks an abnormal end. Both outputs are read before the files are removed below.
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "stdout.txt"),
                 slurp(dir_ / "stderr.txt")};
        fs::remove(dir_ / "stdout.txt");
        fs::remove(dir_ / "stderr.txt");
        return r;
    }

    // D73_UPDATE_GOLDEN=1 rewrites the golden file instead of comparing. Such a run fails,
    // so a variable left set can never pass for a comparison: review the change, then run
    // again without it.
    void expect_golden(const std::string& got, const std::string& name) {
        // Only the presence of the variable is tested, so a value of 0 or an empty one also turns
        // on rewriting.
        if (std::getenv("D73_UPDATE_GOLDEN")) {
            std::ofstream out(GOLDEN / name, std::ios::binary);
            out << got;
            // ADD_FAILURE does not end the test, so one run can rewrite every golden file that a
            // test names.
            ADD_FAILURE()
                << (out ? "golden " + name +
                              " rewritten (D73_UPDATE_GOLDEN is set): nothing was compared"
                        : "golden " + name + " could not be rewritten");
            return;
        }
        EXPECT_EQ(got, slurp(GOLDEN / name)) << "golden " << name;
    }

    fs::path dir_;
};

TEST_F(PrsParserTool, SummaryAndJsonMatchTheirGoldenFiles) {
    const auto summary = run("custom.prs");
    EXPECT_EQ(summary.status, 0);
    EXPECT_EQ(summary.err, "");
    expect_golden(summary.out, "custom_summary.txt");

    // The unknown option --bogus does not change the exit status either.
    const auto seed = run("seed.prs custom.prs --bogus");  // further files ignored
    EXPECT_EQ(seed.status, 0);
    expect_golden(seed.out, "seed_summary.txt");

    const auto json = run("--json custom.prs");
    EXPECT_EQ(json.status, 0);
    expect_golden(json.out, "custom.json");
}

TEST_F(PrsParserTool, DiffListsBytesAndTakesPrecedenceOverJson) {
    // Options may stand between or after the files; the order of the files alone decides which is
    // the left side, here seed.prs.
    const auto r = run("seed.prs --json custom.prs --diff");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_golden(r.out, "seed_custom_diff.txt");

    EXPECT_EQ(run("--diff seed.prs seed.prs").out, "0 differing byte(s):\n");

    // These files are no presets: --diff compares plain bytes and does not ask for the preset
    // magic. Unlike --compare, it exits with 0 even when it finds differences.
    write("short.bin", Bytes{1, 2});
    write("long.bin", Bytes{1, 2, 3});
    const auto longer = run("--diff short.bin long.bin");
    EXPECT_EQ(longer.status, 0);
    EXPECT_EQ(longer.out, "1 differing byte(s):\n  offset 2 (0x0002): -- -> 0x03\n");
}

TEST_F(PrsParserTool, ExitStatusesAndMessages) {
    const auto usage = run("");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.out.find("Usage:"), std::string::npos);

    // Options do not count as files, so the last row has none. The names a, b and c do not exist
    // in the folder, yet the complaint is about their number.
    for (const char* args : {"--diff seed.prs", "--diff a b c", "--diff --json"}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, "prs_parser: --diff needs exactly two files\n") << args;
    }
    for (const char* args : {"--help", "-h", "custom.prs -h"}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        // The same text serves both cases and only the status differs: 0 when help is asked for, 2
        // when no arguments are given.
        EXPECT_EQ(r.out, usage.out) << args;
        EXPECT_EQ(r.err, "") << args;
    }
    const auto version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "prs_parser " D73_VERSION "\n");

    // Printable bytes appear as they are and the others as \x and two hex digits. The quote inside
    // the data is why the message puts double quotes around it.
    write("bad.prs", Bytes{'h', 'e', 'l', 'l', 'o', 0, 0xFF, '\'', 'x', 'y'});
    const auto bad = run("bad.prs");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "prs_parser: Not a ZURO73 preset (magic was b\"hello\\x00\\xff'xy\")\n");

    // Cutting a valid preset keeps its start intact, so the magic is accepted and the error is
    // about the length. Standard output must stay empty, with no half-written JSON.
    Bytes short_file = tools::make_base_preset();
    short_file.resize(1000);
    write("short.prs", short_file);
    const auto trunc = run("--json short.prs");
    EXPECT_EQ(trunc.status, 1);
    EXPECT_EQ(trunc.out, "");
    EXPECT_NE(trunc.err.find("1000 bytes"), std::string::npos) << trunc.err;

    const auto missing = run("nope.prs");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "prs_parser: nope.prs: No such file or directory\n");
    EXPECT_EQ(run("--diff nope.prs seed.prs").status, 1);
}

TEST_F(PrsParserTool, RandomFilesNeverCrashTheTool) {
    // A fixed seed gives the same files on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 rng(11);
    for (int k = 0; k < 8; ++k) {
        Bytes b(std::uniform_int_distribution<std::size_t>(0, 4000)(rng));
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        // Files 0, 2, 4 and 6 start with the magic, so that they get past that check and reach the
        // code behind it. The minimum keeps the copy inside a file shorter than the magic, which a
        // size from 0 up allows.
        if (k % 2 == 0) std::copy_n(MAGIC.begin(), std::min(MAGIC_LEN, b.size()), b.begin());
        write("r.prs", b);
        for (const char* args : {"r.prs", "--json r.prs"}) {
            const int status = run(args).status;
            // Success and a reported error are both fine; a crash gives -1, or the shell's own
            // status above 128, and fails here.
            EXPECT_TRUE(status == 0 || status == 1) << args << " status " << status;
        }
    }
}

TEST_F(PrsParserTool, CompareListsParametersAndTellsByItsStatus) {
    const auto same = run("--compare seed.prs seed.prs");
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "0 difference(s)\n");

    // Two known changes: the gain of input 1 and the mute of output 2.
    PrsFile two = PrsFile::from_bytes(tools::make_base_preset());
    // The first argument picks outputs when true and inputs when false, and the index counts from
    // 0: (false, 0) is Input 1 and (true, 1) is Output 2 in the text below.
    two.set_gain(false, 0, -6);
    two.set_mute(true, 1, true);
    write("two.prs", two.buf);
    const auto differ = run("seed.prs --compare two.prs");
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.err, "");
    EXPECT_EQ(differ.out,
              "Input 1 (IN 1): Gain: 0.0 dB -> -6.0 dB\n"
              "Output 2 (OUT 2): Mute: off -> on\n"
              "2 difference(s)\n");

    const auto json = run("--compare --json seed.prs two.prs");
    EXPECT_EQ(json.status, 1);
    // Both sides are parsed first, so spacing and key order do not matter. The mute entry has no
    // units key, and its values are booleans, not the on and off of the text form.
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"([
        {"what": "Input 1 (IN 1): Gain", "a": 0.0, "b": -6.0, "units": "dB"},
        {"what": "Output 2 (OUT 2): Mute", "a": false, "b": true}])"))
        << json.out;

    write("bad.prs", Bytes{'h', 'e', 'l', 'l', 'o'});
    // Since 1 already means that the presets differ, errors under --compare exit with 2, although
    // a bad or missing file gives 1 in the other modes.
    for (const char* args :
         {"--compare seed.prs", "--compare seed.prs bad.prs", "--compare seed.prs missing.prs"}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err, "") << args;
    }
}

}  // namespace
}  // namespace d73
