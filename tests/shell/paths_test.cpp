/*
 * Exercises locate_dirs and load_application against throwaway folder trees, so neither the user's
 * documents nor a real unit is touched. The folder tests build an Installed tree, call locate_dirs
 * with its bin and home, and then look at both the returned Dirs and what appeared on disk. The
 * settings test feeds JSON to unit_host directly, then goes the whole way from a config.json on
 * disk to the loaded application's address.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../server/temp_dir.hpp"
#include "shell/paths.hpp"
#include "shell/startup.hpp"

namespace d73::shell {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// An installed layout: <prefix>/bin and <prefix>/share/d73/resources.
struct Installed {
    // Must stay the first field: the paths below are initialised from it in declaration order.
    TempDir root;
    fs::path bin = root / "prefix/bin";
    fs::path resources = root / "prefix/share/d73/resources";
    fs::path home = root / "home";
    fs::path data = home / "Documents/Varizi DSP D73";
    // The data folder is left unmade, so a test can tell that locate_dirs created it.
    Installed() {
        fs::create_directories(bin);
        fs::create_directories(resources);
        fs::create_directories(home);
        write_file(resources / "index.html", "<p>page</p>");
    }
};

TEST(ShellPaths, PackagedFirstStartCreatesAndSeedsTheDataFolder) {
    Installed inst;
    write_file(inst.resources / "00_base.prs", "seed v1");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so the check
    // below can tell copied bits from default ones.
    fs::permissions(inst.resources / "00_base.prs",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Set after the write, which would otherwise move the modification time back to now.
    const timespec old_times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (inst.resources / "00_base.prs").c_str(), old_times, 0), 0);

    const Dirs dirs = locate_dirs(inst.bin, inst.home);
    EXPECT_TRUE(dirs.packaged);
    EXPECT_EQ(dirs.resource_dir, inst.resources);
    EXPECT_EQ(dirs.data_dir, inst.data);
    ASSERT_EQ(read_file(inst.data / "00_base.prs"), "seed v1");
    struct stat st {};
    ASSERT_EQ(::stat((inst.data / "00_base.prs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000) << "copied with its times";
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "and its permission bits";

    // Later starts keep the user's copy, even when the shipped one changed...
    write_file(inst.resources / "00_base.prs", "seed v2");
    // Called for its effect on the folder alone; the returned Dirs are not needed.
    locate_dirs(inst.bin, inst.home);
    EXPECT_EQ(read_file(inst.data / "00_base.prs"), "seed v1");
    // ...until the user deletes it.
    fs::remove(inst.data / "00_base.prs");
    locate_dirs(inst.bin, inst.home);
    EXPECT_EQ(read_file(inst.data / "00_base.prs"), "seed v2");
}

TEST(ShellPaths, PackagedWithoutSeedCopiesNothing) {
    Installed inst;
    const Dirs dirs = locate_dirs(inst.bin, inst.home);
    EXPECT_TRUE(fs::is_directory(dirs.data_dir));
    // The shipped resources do hold an index.html, so an empty folder also shows that the page is
    // not copied along with the seed.
    EXPECT_TRUE(fs::is_empty(dirs.data_dir));
}

TEST(ShellPaths, DataFolderThatCannotBeMadeStopsTheStart) {
    Installed inst;
    // A plain file in the path makes creating the folder fail even for root, whom permission bits
    // would not stop.
    write_file(inst.home / "Documents", "a file where the folder should be");
    EXPECT_THROW(locate_dirs(inst.bin, inst.home), fs::filesystem_error);
}

TEST(ShellPaths, UnpackagedRunUsesTheResourcesBesideTheProgram) {
    Installed inst;
    // The share tree still exists here, so the test also shows that a resources folder beside the
    // program wins over it.
    fs::create_directories(inst.bin / "resources");
    const Dirs dirs = locate_dirs(inst.bin, inst.home);
    EXPECT_FALSE(dirs.packaged);
    EXPECT_EQ(dirs.resource_dir, inst.bin / "resources");
    EXPECT_EQ(dirs.data_dir, inst.bin / "resources");
    EXPECT_FALSE(fs::exists(inst.home / "Documents")) << "nothing created in the user's documents";
}

TEST(ShellStartup, UnitAddressFromTheSettingsFile) {
    using ojson = nlohmann::ordered_json;
    const struct {
        const char* settings;
        const char* host;
    } rows[] = {
        {"{}", DSP_HOST_DEFAULT},
        {R"({"unit_ip": ""})", DSP_HOST_DEFAULT},
        {R"({"unit_ip": null})", DSP_HOST_DEFAULT},
        {R"({"unit_ip": "127.0.0.2"})", "127.0.0.2"},
        {R"({"unit_ip": " not checked here "})", " not checked here "},
    };
    // The last row keeps its blanks: unit_host hands back a non-empty string as it stands, without
    // checking that it is an address.
    for (const auto& r : rows) EXPECT_EQ(unit_host(ojson::parse(r.settings)), r.host) << r.settings;

    TempDir dir;
    // The third text lacks its closing brace, so even a readable address in a broken file gives
    // way to the default, and loading does not throw.
    for (const char* text : {"null", "[]", "{\"unit_ip\": \"127.0.0.2\"", "{}"}) {
        write_file(dir / "config.json", text);
        const auto app = load_application(Dirs{dir.path(), dir.path(), false});
        EXPECT_EQ(app->address->host(), DSP_HOST_DEFAULT) << text;
        EXPECT_EQ(app->address->port(), 9761);
        EXPECT_FALSE(app->dsp->connected()) << "nothing contacts the unit while loading";
    }
    // A key the loader is not asked about must not spoil the address next to it.
    write_file(dir / "config.json", R"({"unit_ip": "127.0.0.2", "other": 1})");
    const auto app = load_application(Dirs{dir.path(), dir.path(), false});
    EXPECT_EQ(app->address->host(), "127.0.0.2");
    EXPECT_EQ(app->dsp->state().ip, "127.0.0.2");
}

}  // namespace
}  // namespace d73::shell
