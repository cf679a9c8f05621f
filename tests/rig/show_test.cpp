// The show file: what it holds comes back whole, and anything else is refused with a
// message that says what is wrong.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "prs/file_bytes.hpp"
#include "rig/show.hpp"
#include "rig/show_files.hpp"

namespace d73::rig {
namespace {

namespace fs = std::filesystem;

Bytes seed() {
    return read_file_bytes(fs::path(D73_SOURCE_DIR) / "resources" / "00_base.prs");
}

// The member list mixes units and has an input, channel 0, after the outputs, so it is in neither
// unit nor channel order.
Show two_units() {
    Show show;
    Bytes other = seed();
    other[200] ^= 0x5a;     // the two units' settings differ
    other.push_back(0x7f);  // and their lengths leave each tail of base64 its own padding
    show.units.push_back({"u1", "Mains L", "mains", "127.0.1.1", seed()});
    show.units.push_back({"u2", "Sub 1", "subs", std::nullopt, other});
    show.groups.push_back({"Subs", {{"u2", 10}, {"u2", 11}, {"u1", 0}}});
    return show;
}

std::string text_of(const Show& show) {
    return show_text(show);
}

TEST(ShowFile, KeepsEveryUnitGroupAndSettingByte) {
    Show show = two_units();
    EXPECT_EQ(parse_show(text_of(show)), show);
    // One more byte makes this length two above the seed's. Together with the seed and the seed
    // plus one, all three remainders of length by 3 occur, and so every form of base64 ending.
    show.units[1].settings.push_back(0x80);
    EXPECT_EQ(parse_show(text_of(show)), show);
    // A unit's scenes are kept as the show holds them.
    show.units[0].scenes = R"({"protected":["limiters"],"scenes":[]})";
    EXPECT_EQ(parse_show(text_of(show)), show);
    EXPECT_EQ(parse_show(text_of(Show{})), Show{}) << "an empty show is a show";
}

// Each row breaks one thing in an otherwise good text, so the message can only come from that
// change.
TEST(ShowFile, RefusesWhatIsNoShowOfThisVersion) {
    const std::string good = text_of(two_units());
    // Changes the first match only, which for keys found in both units means unit 1. The patterns
    // depend on the writer's exact spacing; should one no longer match, the expectation names it
    // and replace() then throws out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The settings rows cover different refusals. "!" is outside the base64 alphabet, "AB=A" has
    // padding before the end, and "A\nAA" becomes a real line break once the JSON is read, with
    // the length still a multiple of 4. "AAAA" is valid base64 for three zero bytes, so decoding
    // succeeds and the shifted magic is what gets refused.
    const struct {
        std::string text;
        const char* error;
    } refused[] = {
        {"", "not a show file"},
        {"hello", "not a show file"},
        {"[1, 2]", "not a show file"},
        {R"({"format": "other", "version": 1, "units": []})", "not a show file"},
        {good.substr(0, good.size() / 2), "the show file is cut short"},
        {good.substr(0, good.size() - 3), "the show file is cut short"},
        {replaced("\"version\": 1", "\"version\": 2"),
         "show file version 2: this program reads version 1"},
        {replaced("\"version\": 1", "\"revision\": 1"), "the show file has no format version"},
        {replaced("\"role\": \"mains\",", "\"role\": \"mains\", \"scenes\": [],"),
         "unit 1: 'scenes' must be an object"},
        {replaced("\"settings\": \"", "\"settings\": \"!"),
         "unit 1: 'settings' is not base64 text"},
        {replaced("\"settings\": \"", "\"settings\": \"AB=A"),
         "unit 1: 'settings' is not base64 text"},
        {replaced("\"settings\": \"", "\"settings\": \"A\\nAA"),
         "unit 1: 'settings' is not base64 text"},
        {replaced("\"settings\": \"", "\"settings\": \"AAAA"),
         "unit 'Mains L': its settings are no preset file (Not a ZURO73 preset (magic was "},
        {replaced("\"id\": \"u2\"", "\"id\": \"u1\""), "two units share the id 'u1'"},
        {replaced("\"name\": \"Sub 1\"", "\"name\": \"Mains L\""), "two units are named 'Mains L'"},
        {replaced("\"127.0.1.1\"", "\"127.0.1.256\""),
         "unit 'Mains L': '127.0.1.256' is no IPv4 address"},
        {replaced("\"127.0.1.1\"", "\"127.0.1.01\""),
         "unit 'Mains L': '127.0.1.01' is no IPv4 address"},
        {replaced("\"channel\": 10", "\"channel\": 12"), "group 'Subs': channel 12 is not 0-11"},
        {replaced("\"channel\": 11", "\"channel\": 10"), "group 'Subs' lists a channel twice"},
        {replaced("\"unit\": \"u1\"", "\"unit\": \"u9\""),
         "group 'Subs': no unit with the id 'u9'"},
    };
    for (const auto& row : refused) {
        try {
            parse_show(row.text);
            ADD_FAILURE() << "taken: " << row.text.substr(0, 80);
        } catch (const ShowError& e) {
            // Compared as a prefix, because the row about the magic stops where the message goes
            // on to quote the bytes found.
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(row.error)), row.error)
                << e.what();
        }
    }
}

// Outer spaces are trimmed and inner ones kept. Either kind of slash, a leading dot, a control
// character such as tab, or nothing left after trimming gives no name at all rather than a
// repaired one.
TEST(ShowFile, NamesStayInsideTheShowsFolder) {
    const struct {
        const char* text;
        std::optional<std::string> name;
    } rows[] = {
        {"Festival 2027", "Festival 2027"},
        {"  Tour  ", "Tour"},
        {"Zürich", "Zürich"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"../escape", std::nullopt},
        {"a/b", std::nullopt},
        {"a\\b", std::nullopt},
        {".hidden", std::nullopt},
        {"..", std::nullopt},
        {"tab\there", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(show_name(row.text), row.name) << row.text;
    // The limit is inclusive: 64 characters pass and 65 do not.
    EXPECT_EQ(show_name(std::string(64, 'x')), std::string(64, 'x'));
    EXPECT_EQ(show_name(std::string(65, 'x')), std::nullopt);
}

TEST(ShowFile, WrittenWholeListedAndReadBack) {
    std::random_device rd;
    // A random suffix keeps runs on the same machine out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("d73-show-" + std::to_string(rd()));
    EXPECT_TRUE(list_shows(dir).empty()) << "no folder yet";
    write_show(dir, "B show", two_units());
    write_show(dir, "A show", Show{});
    // Has to follow the first write_show, which creates the folder; an ofstream would not. The
    // temporary closes at the end of the statement, so the file is there when the shows are
    // listed.
    std::ofstream(dir / SHOWS_DIR / "notes.txt") << "not a show";
    // Listed by name, not in the order written, and without the text file.
    EXPECT_EQ(list_shows(dir), (std::vector<std::string>{"A show", "B show"}));
    EXPECT_EQ(read_show(dir, "B show"), two_units());
    // Written again, the file is replaced whole and no temporary file stays behind.
    write_show(dir, "B show", Show{});
    EXPECT_EQ(read_show(dir, "B show"), Show{});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / SHOWS_DIR)) ++files;
    // The two shows and notes.txt; a leftover temporary file would be a fourth.
    EXPECT_EQ(files, 3u);
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message, then rethrows so that EXPECT_THROW still
                // sees the exception type.
                read_show(dir, "C show");
            } catch (const ShowError& e) {
                EXPECT_STREQ(e.what(), "no show named 'C show'");
                throw;
            }
        },
        ShowError);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace d73::rig
