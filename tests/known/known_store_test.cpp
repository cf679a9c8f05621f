// What this computer knows of a unit: kept across a restart, written whole, and an
// unreadable file set aside rather than trusted or lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "known/known_store.hpp"
#include "tests/server/temp_dir.hpp"
#include "tests/session/log_capture.hpp"

namespace d73::known {
namespace {

using ojson = nlohmann::ordered_json;
using test::read_file;
using test::TempDir;
using test::write_file;

std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no set order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KnownStore, KeepsEachUnitsSectionsAcrossARestart) {
    TempDir dir;
    const auto folder = dir / "known";
    const ojson pending = ojson::array({{{"kind", "gain"}, {"args", {0}}, {"value", -15}}});
    {
        KnownStore store(folder);
        EXPECT_EQ(store.read("127.0.0.1").sections, ojson::object()) << "nothing known yet";
        // Read before anything was set, so a unit without a file must have a version too; the
        // first write has to raise it.
        const auto before = store.version("127.0.0.1");
        const auto written = store.set("127.0.0.1", "pending", pending);
        EXPECT_TRUE(written.saved);
        EXPECT_GT(written.version, before);
        store.set("127.0.0.1", "set-here", {{"gen", {{"source", 4}}}});
        store.set("127.0.0.2", "set-here", {{"gen", nullptr}});
        // Null as the whole value removes the section, while a null inside it, as in the other
        // unit's "gen", is content and must be kept.
        store.set("127.0.0.1", "set-here", nullptr);  // removed
        EXPECT_EQ(store.version("127.0.0.1"), store.read("127.0.0.1").version);
    }
    // The first store is gone by now, so whatever this one knows it has read from the files.
    KnownStore again(folder);
    EXPECT_EQ(again.read("127.0.0.1").sections, (ojson{{"pending", pending}}));
    EXPECT_EQ(again.read("127.0.0.2").sections, (ojson{{"set-here", {{"gen", nullptr}}}}));
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"127.0.0.1.json", "127.0.0.2.json"}))
        << "no temporary file left behind";
}

TEST(KnownStore, RefusesBadSectionNamesAndTooManySections) {
    TempDir dir;
    KnownStore store(dir / "known");
    // An address that is no address still names a file in the folder.
    for (const char* address : {"../../x", "/etc/y", "a b"})
        EXPECT_EQ(store.path_of(address).parent_path(), dir / "known") << address;
    // A section name is refused when it is empty or holds a capital, a slash, a space or a dot. An
    // odd address, in contrast, is turned into a usable file name.
    for (const char* name : {"", "Pending", "../x", "a b", "x.json"})
        EXPECT_THROW(store.set("127.0.0.1", name, 1), std::invalid_argument) << name;
    EXPECT_THROW(store.set("127.0.0.1", std::string(SECTION_NAME_MAX + 1, 'a'), 1),
                 std::invalid_argument);
    // Fills the unit up to exactly the limit. The refused names above must have left nothing
    // behind, or a set in this loop would already throw.
    for (std::size_t n = 0; n < SECTIONS_MAX; ++n)
        store.set("127.0.0.1", "s" + std::to_string(n), 1);
    EXPECT_THROW(store.set("127.0.0.1", "one-more", 1), std::invalid_argument);
    EXPECT_NO_THROW(store.set("127.0.0.1", "s0", 2)) << "an existing section may change";
}

TEST(KnownStore, UnreadableFileIsSetAsideWithAWarning) {
    // A text cut short, two valid JSON values that are not objects, and bytes that are not UTF-8:
    // parsing without an error is not enough, the top level must be an object.
    const char* unreadable[] = {"{\"pending\": [", "[1, 2]", "null", "\xff\xfe"};
    for (const char* text : unreadable) {
        TempDir dir;
        const auto folder = dir / "known";
        std::filesystem::create_directories(folder);
        write_file(folder / "127.0.0.1.json", text);
        // Set up before the store, so a warning is caught whether it comes on opening the folder
        // or on the first read.
        test::LogCapture log;
        KnownStore store(folder);
        EXPECT_EQ(store.read("127.0.0.1").sections, ojson::object()) << text;
        ASSERT_EQ(log.lines().size(), 1u) << text;
        EXPECT_EQ(log.lines()[0].level, log::Level::warning);
        EXPECT_NE(log.lines()[0].text.find("could not be read"), std::string::npos);
        const auto names = files_in(folder);
        ASSERT_EQ(names.size(), 1u);
        // Only the beginning of the new name is fixed; rfind from position 0 tests for that
        // prefix.
        EXPECT_EQ(names[0].rfind("127.0.0.1.json.unreadable-", 0), 0u) << names[0];
        EXPECT_EQ(read_file(folder / names[0]), text) << "kept as it was";
        // The next change writes a new file beside it.
        store.set("127.0.0.1", "pending", ojson::array());
        // A fresh store proves that the new section reached the file, not just the first store's
        // memory.
        EXPECT_EQ(KnownStore(folder).read("127.0.0.1").sections,
                  (ojson{{"pending", ojson::array()}}));
    }
}

TEST(KnownStore, SimultaneousChangesAllReachTheFile) {
    TempDir dir;
    const auto folder = dir / "known";
    {
        KnownStore store(folder);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Each thread keeps to a section of its own and gives no version, so no write is
                // refused as a conflict. All of them share one file, though: a write based on old
                // contents would drop or set back another thread's section.
                for (int n = 0; n < 20; ++n) store.set("127.0.0.1", "s" + std::to_string(t), n);
            });
        for (auto& t : threads) t.join();
    }
    const auto sections = KnownStore(folder).read("127.0.0.1").sections;
    EXPECT_EQ(sections.size(), 8u);
    // Every thread counts from 0 to 19, so a smaller value would mean that its last write was
    // lost.
    for (const auto& [name, value] : sections.items()) EXPECT_EQ(value, 19) << name;
}

}  // namespace
}  // namespace d73::known

namespace d73::known {
namespace {

// A page writes on top of the version it read: a change from another page meanwhile is
// never lost to it, it is told to apply its change again.
TEST(KnownStore, AWriteOnAnOldVersionIsRefused) {
    test::TempDir dir;
    KnownStore store(dir / "known");
    // Both writes below name this version, like two pages that read the same state.
    const auto read = store.read("127.0.0.1").version;
    const auto first = store.set("127.0.0.1", "pending", ojson::array({1}), read);
    EXPECT_FALSE(first.conflict);
    // The first write has moved the version on, so this one must change nothing. The answer gives
    // the current version, which the caller needs for its next try.
    const auto late = store.set("127.0.0.1", "pending", ojson::array({2}), read);
    EXPECT_TRUE(late.conflict);
    EXPECT_FALSE(late.saved);
    EXPECT_EQ(late.version, first.version);
    EXPECT_EQ(store.read("127.0.0.1").sections["pending"], ojson::array({1}));
    // The same change, now made on top of the first one and with its version, goes through.
    EXPECT_FALSE(store.set("127.0.0.1", "pending", ojson::array({1, 2}), first.version).conflict);
}

}  // namespace
}  // namespace d73::known
