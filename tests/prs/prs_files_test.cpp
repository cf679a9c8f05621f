// Reading and saving real files: the shipped seed, save by rename, file errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "prs/file_bytes.hpp"
#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

namespace fs = std::filesystem;

// Exercises templates on disk: bytes are written into a scratch directory, loaded as a PrsFile,
// changed through its setters in prs.buf, saved, and compared byte for byte with what was
// expected. SetUp gives each test an empty directory and TearDown removes it, so a listing from
// entries() shows exactly what the test and save() left behind. Failures have to arrive as
// PrsError.
class PrsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("prs_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a directory of the same name; entries() would then
        // list its files too.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const Bytes& bytes) {
        const auto p = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // callers can read the path at once. Binary mode keeps newline bytes unchanged.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

const fs::path SEED = fs::path(D73_SOURCE_DIR) / "resources" / "00_base.prs";

TEST_F(PrsFiles, ShippedSeedIsTheGeneratorsOutput) {
    EXPECT_EQ(read_file_bytes(SEED), test::seed_prs()) << "run scripts/make-base-prs";
    const auto rec = parse(SEED);
    EXPECT_EQ(rec["size"], 67108);
    EXPECT_EQ(rec["file"], SEED.string());
}

TEST_F(PrsFiles, SeedRoundTripsThroughApplyStateAndSave) {
    PrsFile prs(SEED);
    apply_state(prs, read_preset(SEED).preset);
    prs.save(dir_ / "copy.prs");
    EXPECT_EQ(read_file_bytes(dir_ / "copy.prs"), read_file_bytes(SEED));
}

TEST_F(PrsFiles, UnchangedTemplateSavesByteIdenticalWhateverItHolds) {
    Bytes odd = test::blank_prs(1474);
    // The first 16 bytes stay as blank_prs made them so that the file is still accepted. The rest
    // is k * 13 modulo 256, for example 208 at k = 16 and 4 at k = 20.
    for (std::size_t k = 16; k < odd.size(); ++k) odd[k] = static_cast<std::uint8_t>(k * 13);
    // Two bytes past the 1474 check that save() keeps a tail as well.
    odd.insert(odd.end(), {0xDE, 0xAD});
    const auto templ = write("odd.prs", odd);
    PrsFile(templ).save(dir_ / "out.prs");
    EXPECT_EQ(read_file_bytes(dir_ / "out.prs"), odd);
    EXPECT_EQ(read_file_bytes(templ), odd);
}

TEST_F(PrsFiles, SaveReplacesTheTargetAndLeavesNoTemporaryFile) {
    const auto templ = write("t.prs", test::seed_prs());
    write("target.prs", Bytes(10, 'x'));
    PrsFile prs(templ);
    // Without a change, prs.buf would equal the template and the checks below could not tell which
    // of the two was written.
    prs.set_gain(false, 0, -6);
    prs.save(dir_ / "target.prs");
    EXPECT_EQ(read_file_bytes(dir_ / "target.prs"), prs.buf);
    EXPECT_EQ(read_file_bytes(templ), test::seed_prs());
    EXPECT_EQ(entries(), (std::vector<std::string>{"t.prs", "target.prs"}));

    prs.save(templ);  // its own path is the one way to change a template
    EXPECT_EQ(read_file_bytes(templ), prs.buf);
}

TEST_F(PrsFiles, FailedSaveTouchesNothing) {
    const auto templ = write("t.prs", test::seed_prs());
    PrsFile prs(templ);
    EXPECT_THROW(prs.save(dir_ / "missing" / "x.prs"), PrsError);
    fs::create_directory(dir_ / "target_is_dir");
    // The file inside shows that the refused save did not clear the directory to make room.
    write("target_is_dir/keep", Bytes{1});
    EXPECT_THROW(prs.save(dir_ / "target_is_dir"), PrsError);
    EXPECT_EQ(entries(), (std::vector<std::string>{"t.prs", "target_is_dir"}));
    EXPECT_EQ(read_file_bytes(dir_ / "target_is_dir" / "keep"), Bytes{1});
}

TEST_F(PrsFiles, UnreadableFilesFailWithTheSystemsMessage) {
    try {
        parse(dir_ / "nope.prs");
        FAIL();
    } catch (const PrsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir_ / "nope.prs").string() + ": No such file or directory");
    }
    EXPECT_THROW(parse(dir_), PrsError);
    EXPECT_THROW(PrsFile(dir_ / "nope.prs"), PrsError);
    const auto bad = write("bad.prs", Bytes{'n', 'o'});
    try {
        // Braces are needed: PrsFile(bad); would declare a new variable named bad instead of
        // loading the path.
        PrsFile{bad};
        FAIL();
    } catch (const PrsError& e) {
        EXPECT_STREQ(e.what(), "not a ZURO73 .prs file");
    }
}

}  // namespace
}  // namespace d73
