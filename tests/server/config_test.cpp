/*
 * Checks how the server keeps its JSON settings file and how it names and lists preset files. The
 * settings tests follow the path load_config, change the record, save_config, and also
 * update_config, which does all three in one call. They compare the exact text on disk and count
 * directory entries to detect leftover temporary files. Each test that touches the disk works in
 * its own TempDir.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/config.hpp"
#include "server/prs_library.hpp"
#include "temp_dir.hpp"

namespace d73 {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
using ojson = nlohmann::ordered_json;

TEST(ServerConfig, LoadGivesEmptyRecordForAnythingButAnObject) {
    TempDir dir;
    const auto path = dir / "config.json";
    EXPECT_EQ(load_config(path), ojson::object()) << "missing file";
    // Covers valid JSON that is not an object, a truncated object and an empty file. None of them
    // may throw; the caller gets a record it can add members to.
    for (const char* text :
         {"null", "false", "0", "\"\"", "[]", "{}", "[1]", "\"10.0.0.1\"", "{\"unit_ip\": ", ""}) {
        write_file(path, text);
        EXPECT_EQ(load_config(path), ojson::object()) << text;
    }
    write_file(path, R"({"zeta": 1, "unit_ip": "10.0.1.101", "alpha": [true, null]})");
    // The members are deliberately not in alphabetical order, so a sorting JSON type would fail
    // the comparison.
    const auto record = load_config(path);
    EXPECT_EQ(record.dump(), R"({"zeta":1,"unit_ip":"10.0.1.101","alpha":[true,null]})")
        << "order kept";
}

TEST(ServerConfig, OneLineFormat) {
    const auto record = ojson::parse(
        R"({"b": 1, "unit_ip": "10.0.0.7", "n": {"x": [1, 2.5, "caf\u00e9"], "e": {}}, "l": []})");
    EXPECT_EQ(
        config_text(record),
        R"({"b": 1, "unit_ip": "10.0.0.7", "n": {"x": [1, 2.5, "caf\u00e9"], "e": {}}, "l": []})");
    EXPECT_EQ(config_text(ojson::object()), "{}");
    // The four bytes encode U+1F3B5. Less 0x10000 that is 0xF3B5, whose top ten bits 0x3C give
    // d83c and low ten bits 0x3B5 give dfb5.
    EXPECT_EQ(config_text(ojson{{"k", "\xF0\x9F\x8E\xB5"}}), R"({"k": "\ud83c\udfb5"})")
        << "outside the BMP: a pair";
}

TEST(ServerConfig, SaveReplacesTheFileAndKeepsOtherMembers) {
    TempDir dir;
    const auto path = dir / "config.json";
    write_file(path, R"({"theme": "dark", "unit_ip": "1.2.3.4", "extra": [1]})");
    auto record = load_config(path);
    // Assigning to an existing member keeps its position, so unit_ip stays between theme and extra
    // in the saved text.
    record["unit_ip"] = "10.0.1.101";
    ASSERT_TRUE(save_config(path, record));
    EXPECT_EQ(read_file(path), R"({"theme": "dark", "unit_ip": "10.0.1.101", "extra": [1]})");
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Reading, changing and writing must form one step per update. If two overlapped, the later write
// would drop the other thread's change, leaving a key missing or below 19.
TEST(ServerConfig, UpdatesFromManyThreadsAllLand) {
    TempDir dir;
    const auto path = dir / "config.json";
    write_file(path, R"({"theme": "dark"})");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // t is captured by value because the outer loop goes on changing it; path is captured
            // by reference and outlives the threads, which are joined below.
            for (int i = 0; i < 20; ++i)
                EXPECT_TRUE(update_config(
                    path, [&](ojson& record) { record["k" + std::to_string(t)] = i; }));
        });
    for (auto& thread : threads) thread.join();
    const auto record = load_config(path);
    EXPECT_EQ(record["theme"], "dark");
    for (int t = 0; t < 8; ++t) EXPECT_EQ(record["k" + std::to_string(t)], 19) << "thread " << t;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file left";
}

TEST(ServerConfig, FailedRenameLeavesNoTemporaryFile) {
    TempDir dir;
    // A folder holds the settings file's place, so the rename cannot replace it.
    std::filesystem::create_directories(dir / "config.json/keep");
    EXPECT_FALSE(save_config(dir / "config.json", ojson{{"unit_ip", "5.6.7.8"}}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.json/keep"));
    // The iterator does not descend, so the one entry is the config.json folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Saving does not create the parent folder; it reports false.
TEST(ServerConfig, SaveIntoMissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(save_config(dir / "no-such-folder/config.json", ojson{{"unit_ip", "5.6.7.8"}}));
}

TEST(ServerPresetLibrary, ListsPresetFilesInByteOrder) {
    TempDir dir;
    for (const char* name :
         {"b.prs", "A.PRS", "a.prs", "Z.Prs", "notes.txt", "x.prs.bak", "_u.prs"})
        write_file(dir / name, "");
    // A folder with the right ending is listed too, since the choice goes by name alone.
    std::filesystem::create_directory(dir / "folder.prs");
    // Byte order puts capitals before the underscore (0x5F) and that before small letters. The
    // ending matches in either case, but must come last, which rules out x.prs.bak.
    const std::vector<std::string> want = {"A.PRS", "Z.Prs", "_u.prs",
                                           "a.prs", "b.prs", "folder.prs"};
    EXPECT_EQ(server::list_prs(dir.path()), want);
    EXPECT_TRUE(server::list_prs(dir / "missing").empty());
}

TEST(ServerPresetLibrary, RequestedNames) {
    using server::reduce_name;
    // The part after the last slash is kept, so a trailing slash leaves an empty name. A control
    // character, 0x7F included, gives nullopt instead, while UTF-8 bytes pass.
    EXPECT_EQ(reduce_name("show.prs"), "show.prs");
    EXPECT_EQ(reduce_name("../../etc/show.prs"), "show.prs");
    EXPECT_EQ(reduce_name("/abs/path/"), "");
    // The length is given because the text contains a NUL, which would otherwise end the string
    // after one character.
    EXPECT_EQ(reduce_name(std::string("a\0b.prs", 7)), std::nullopt);
    EXPECT_EQ(reduce_name("a\nb.prs"), std::nullopt);
    EXPECT_EQ(reduce_name("a\x7f.prs"), std::nullopt);
    EXPECT_EQ(reduce_name("caf\xC3\xA9.prs"), "caf\xC3\xA9.prs");

    TempDir dir;
    write_file(dir / "x.prs", "");
    EXPECT_TRUE(server::existing_entry(dir.path(), "x.prs"));
    // Names for the folder itself or its parent exist on disk, yet must not count as entries.
    for (const char* name : {"", ".", "..", "y.prs"})
        EXPECT_FALSE(server::existing_entry(dir.path(), name)) << name;

    // The suffix is added unless the name already ends with it in either case; one in the middle
    // does not count.
    EXPECT_EQ(server::with_prs_suffix("live"), "live.prs");
    EXPECT_EQ(server::with_prs_suffix("LIVE.PRS"), "LIVE.PRS");
    EXPECT_EQ(server::with_prs_suffix("live.prs.txt"), "live.prs.txt.prs");
}

}  // namespace
}  // namespace d73
