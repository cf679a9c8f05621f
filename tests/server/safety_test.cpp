// The safety net through HTTP against the emulator: backups at each handshake, their list
// and restore, compare of unit, files and backups, and verify (asked and after edits)
// against a unit that takes some commands without applying them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "protocol/commands.hpp"
#include "prs/fields.hpp"
#include "prs/file_bytes.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_parser.hpp"
#include "server/backups.hpp"
#include "server/safety_routes.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

namespace fs = std::filesystem;

// One emulator and server stack serves all the tests of this suite, so gains, mutes and backup
// files left by one test are still there for the next. SetUp clears just the faults, the edit
// check, the listed differences and the frame log. Tests therefore compare with counts taken at
// their own start and don't assume a fresh unit.
class Safety : public ::testing::Test {
  protected:
    // Backups are switched on before any connect, as the first handshake comes in SetUp. The same
    // directory is given twice: it holds the template preset, and the backups go in a folder below
    // it.
    static void SetUpTestSuite() {
        stack_ = new Stack(false);
        server::keep_backups(stack_->dsp(), stack_->dir().path(), stack_->dir().path());
    }
    static void TearDownTestSuite() { delete stack_; }
    // The order matters: faults go first, so that a reconnect runs against a unit that applies
    // what it gets, and the frame log is cleared last, so that a handshake's own frames don't
    // count as sent by the test.
    void SetUp() override {
        auto& s = *stack_;
        s.sim().set_faults({});
        s.dsp().set_check_after_edits(false);
        s.dsp().dismiss_verify(std::nullopt);
        if (!s.dsp().connected()) {
            ASSERT_TRUE(s.dsp().connect());
        }
        s.sim().clear_frames();
    }
    // Byte 5 of a frame is its command code; shorter frames are skipped so the index stays in
    // range. Order of arrival is kept, which lets callers check which channel came first.
    static std::vector<Bytes> sent(std::uint8_t cmd) {
        std::vector<Bytes> out;
        for (auto& f : received(stack_->sim()))
            if (f.size() > 5 && f[5] == cmd) out.push_back(f);
        return out;
    }
    static ojson backups() { return stack_->get_ok("/api/backups")["backups"]; }
    // Sorted, so a comparison with an expected list doesn't depend on the order in which
    // differences are reported.
    static std::vector<std::string> whats(const ojson& diffs) {
        std::vector<std::string> out;
        for (const auto& d : diffs) out.push_back(d["what"].get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
    static Stack* stack_;
};
Stack* Safety::stack_ = nullptr;

TEST_F(Safety, BackupAtHandshakeOnlyWhenTheSettingsChanged) {
    auto& s = *stack_;
    // From no backups at all: the first handshake keeps exactly one.
    fs::remove_all(s.dir() / "backups");
    ASSERT_TRUE(s.dsp().connect());
    const std::size_t after_first = backups().size();
    ASSERT_EQ(after_first, 1u);

    // The same settings again: no new file.
    ASSERT_TRUE(s.dsp().connect());
    EXPECT_EQ(backups().size(), after_first);

    // Changed settings: a new backup, listed first, holding the unit's settings.
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 1}, {"db", -7.5}})["ok"], true);
    ASSERT_TRUE(s.dsp().connect());
    const ojson list = backups();
    ASSERT_EQ(list.size(), after_first + 1);
    const ojson newest = list[0];
    EXPECT_EQ(newest["address"], "127.0.0.1");
    EXPECT_EQ(newest["preset_name"], s.sim().working_name());
    const std::string name = newest["name"];
    EXPECT_EQ(name.rfind("127.0.0.1_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".prs");
    EXPECT_GE(newest["time"].get<std::string>(), list[1]["time"].get<std::string>());
    const ojson same = s.post_ok("/api/compare", {{"a", "unit"}, {"b", "backups/" + name}});
    EXPECT_EQ(same, ojson({{"ok", true}, {"differences", ojson::array()}}));
    const ojson older = s.post_ok(
        "/api/compare", {{"a", "backups/" + list[1]["name"].get<std::string>()}, {"b", "unit"}});
    ASSERT_EQ(older["differences"].size(), 1u) << older.dump();
    EXPECT_EQ(older["differences"][0]["what"],
              "Input 2 (" + s.dsp().state().inputs[1].name + "): Gain");
    EXPECT_EQ(older["differences"][0]["b"], -7.5);
}

TEST(Backups, NewestHundredKeptPerAddress) {
    TempDir dir;
    // write_backup builds each file on this template, so it must be in the directory before the
    // first call.
    fs::copy_file(fs::path(D73_SOURCE_DIR) / "resources/00_base.prs", dir / "00_base.prs");
    StateImage image{};
    // The other address gets the oldest backup of all. If the limit were counted over all
    // addresses together, this file would be among the first to go.
    auto t = std::chrono::system_clock::now();
    // Another address keeps its own.
    ASSERT_TRUE(server::write_backup(dir.path(), dir.path(), "127.0.0.9",
                                     ByteView(image.data(), image.size()), t));
    std::string first;
    for (int k = 0; k < 103; ++k) {
        image[200] = static_cast<std::uint8_t>(k);  // other settings each time
        // Each backup gets a later time than the one before, so which ones are oldest is never in
        // doubt.
        t += std::chrono::seconds(61);
        const auto name = server::write_backup(dir.path(), dir.path(), "127.0.0.1",
                                               ByteView(image.data(), image.size()), t);
        ASSERT_TRUE(name);
        if (k == 0) first = *name;
    }
    // The same settings as the newest: nothing written.
    EXPECT_FALSE(server::write_backup(dir.path(), dir.path(), "127.0.0.1",
                                      ByteView(image.data(), image.size()),
                                      t + std::chrono::hours(1)));
    // The refused write above came an hour later, which shows that a new time alone makes no new
    // backup: the settings have to differ from the newest.
    const auto list = server::list_backups(dir.path());
    const auto mine = std::count_if(
        list.begin(), list.end(), [](const server::Backup& b) { return b.address == "127.0.0.1"; });
    // 103 were written and 100 are kept, so those of k = 0, 1 and 2 are gone, among them the one
    // named in first. With the single file of the other address the list has 101.
    EXPECT_EQ(mine, 100);
    EXPECT_EQ(list.size(), 101u);
    EXPECT_FALSE(fs::exists(dir / "backups" / first));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.time > b.time; }));
    // A file made like a save: magic and FIR area from the template, the rest from the unit.
    const Bytes file = read_file_bytes(dir / "backups" / list[0].name);
    const Bytes seed = read_file_bytes(dir / "00_base.prs");
    ASSERT_EQ(file.size(), seed.size());
    EXPECT_TRUE(std::equal(seed.begin(), seed.begin() + 16, file.begin()));
    EXPECT_TRUE(std::equal(seed.begin() + 1474, seed.end(), file.begin() + 1474));
    // Byte i of the unit's image lands at i + 14 in the file, so image[200] is found at 214. The
    // newest backup came from the last round, k = 102.
    EXPECT_EQ(file[200 + 14], 102);
}

// Slash, space and colon each become a dash while dots stay, so "../a b:c/d" turns into
// "..-a-b-c-d" before the underscore. Without a slash the leading dots can't lead out of the
// backup folder.
TEST(Backups, NamesAreSafeFileNames) {
    const auto t = std::chrono::system_clock::now();
    const std::string name = server::backup_name("../a b:c/d", t);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(' '), std::string::npos);
    EXPECT_EQ(name.rfind("..-a-b-c-d_", 0), 0u) << name;
}

TEST_F(Safety, RestoreSendsWhatAPushSendsAndTheLevelsOfUnroutedInputs) {
    auto& s = *stack_;
    ASSERT_EQ(s.post_ok("/api/gain", {{"channel", 5}, {"db", -3}})["ok"], true);
    ASSERT_TRUE(s.dsp().connect());
    const std::string name = backups()[0]["name"];
    fs::copy_file(s.dir() / "backups" / name, s.dir() / "restore-copy.prs",
                  fs::copy_options::overwrite_existing);

    // Each side's frames up to a marker sent after it, so that none still on its way to the
    // emulator is counted with the other side.
    s.sim().clear_frames();
    const ojson pushed = s.send_planned("/api/prs/push", {{"file", "restore-copy.prs"}});
    const auto push_frames = sent_before_marker(s);
    s.sim().clear_frames();
    const ojson restored = s.send_planned("/api/backups/restore", {{"name", name}});
    const auto restore_frames = sent_before_marker(s);
    EXPECT_EQ(pushed["ok"], true) << pushed.dump();
    EXPECT_EQ(restored["ok"], true) << restored.dump();
    EXPECT_FALSE(push_frames.empty());

    // A file's push leaves the levels of unrouted inputs as they were; a restore must not,
    // or the unit would not hold the backup. Apart from those levels both send the same.
    const Preset backup = read_preset(s.dir() / "backups" / name).preset;
    std::vector<Bytes> all_levels, routed_levels;
    for (std::size_t j = 0; j < backup.outputs.size(); ++j) {
        const OutputChannel& out = backup.outputs[j];
        for (std::size_t k = 0; k < out.mix.size(); ++k) {
            const Bytes f = frames::set_matrix_level(
                static_cast<long long>(j), static_cast<long long>(k), gain_db_of(out.mix[k]));
            all_levels.push_back(f);
            if (bit_set(out.routing, k)) routed_levels.push_back(f);
        }
    }
    ASSERT_LT(routed_levels.size(), all_levels.size()) << "the backup routes every input";
    const auto split = [&](const std::vector<Bytes>& sent) {
        std::pair<std::vector<Bytes>, std::vector<Bytes>> levels_rest;
        for (const Bytes& f : sent) {
            const bool level =
                std::find(all_levels.begin(), all_levels.end(), f) != all_levels.end();
            (level ? levels_rest.first : levels_rest.second).push_back(f);
        }
        return levels_rest;
    };
    const auto [push_levels, push_rest] = split(push_frames);
    const auto [restore_levels, restore_rest] = split(restore_frames);
    EXPECT_EQ(push_levels, routed_levels);
    EXPECT_EQ(restore_levels, all_levels);
    EXPECT_EQ(restore_rest, push_rest);
    ojson counted = pushed, restored_counts = restored;
    counted["pushed"]["mtxlvl"] = all_levels.size();
    counted.erase("plan");  // each its own plan
    restored_counts.erase("plan");
    EXPECT_EQ(restored_counts, counted);
}

TEST_F(Safety, BadNamesAndSidesAreRefusedWithNothingSent) {
    auto& s = *stack_;
    write_file(s.dir() / "plain.txt", "not a preset");
    for (const json& name :
         {json("../00_base.prs"), json("backups/x.prs"), json(""), json(".."), json("nope.prs"),
          json("/etc/passwd"), json("..\\00_base.prs"), json(3), json(nullptr)}) {
        const ojson answer = s.send_planned("/api/backups/restore", {{"name", name}});
        EXPECT_EQ(answer, ojson({{"ok", false}, {"error", "backup not found"}})) << name.dump();
    }
    const struct {
        json a, b;
        int status;
    } sides[] = {
        {"unit", "backups/../00_base.prs", 404},
        {"unit", "../00_base.prs", 404},
        {"missing.prs", "unit", 404},
        {"unit", "plain.txt", 422},
        {"unit", 5, 400},
        {nullptr, "unit", 400},
    };
    for (const auto& c : sides) {
        auto res = s.post("/api/compare", json{{"a", c.a}, {"b", c.b}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.a.dump() << " " << c.b.dump() << " " << res->body;
        const auto answer = json::parse(res->body, nullptr, false);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_TRUE(answer["error"].is_string());
    }
    EXPECT_TRUE(received(s.sim()).empty());
}

// Uses a stack of its own that never connects, since the shared one has already read its unit.
// Comparing two files needs no unit and still works.
TEST(SafetyUnread, TheUnitCannotBeComparedBeforeItWasRead) {
    Stack s(false);
    auto res = s.post("/api/compare", json{{"a", "unit"}, {"b", "00_base.prs"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 409);
    EXPECT_EQ(
        s.post_ok("/api/compare", {{"a", "00_base.prs"}, {"b", "00_base.prs"}})["differences"],
        ojson::array());
    EXPECT_EQ(s.post_ok("/api/verify", json::object())["ok"], false);
}

// The frames the emulator took without applying them, as "channel" numbers of gain frames.
std::set<int> ignored_channels(const sim::SimServer& sim, std::uint8_t cmd) {
    std::set<int> out;
    for (const auto& f : sim.frames())
        if (f.ignored && f.bytes.size() > 6 && f.bytes[5] == cmd) out.insert(f.bytes[6]);
    return out;
}

// Must match the label the server puts in "what": channels count from 0 here and from 1 in the
// text, so ch 1 gives "Input 2" and the name in brackets.
std::string input_label(DSPConnection& dsp, int ch) {
    return "Input " + std::to_string(ch + 1) + " (" +
           dsp.state().inputs[static_cast<std::size_t>(ch)].name + ")";
}

TEST_F(Safety, VerifyFindsExactlyTheIgnoredCommandsAndResendRepairsThem) {
    auto& s = *stack_;
    sim::Faults f;
    // Every second command is dropped: of channels 0 to 3, those at 1 and 3. Their gains should
    // have been -11 and -13.
    f.ignore_every = 2;
    s.sim().set_faults(f);
    for (int ch = 0; ch < 4; ++ch)
        ASSERT_EQ(s.post_ok("/api/gain", {{"channel", ch}, {"db", -10 - ch}})["ok"], true);
    // A frame that went out may still be on its way to the emulator.
    ASSERT_TRUE(eventually([&] { return ignored_channels(s.sim(), 0x34).size() >= 2; }));
    const auto ignored = ignored_channels(s.sim(), 0x34);
    ASSERT_EQ(ignored, (std::set<int>{1, 3}));

    const ojson found = s.post_ok("/api/verify", json::object());
    ASSERT_EQ(found["ok"], true) << found.dump();
    EXPECT_EQ(whats(found["differences"]),
              (std::vector<std::string>{input_label(s.dsp(), 1) + ": Gain",
                                        input_label(s.dsp(), 3) + ": Gain"}));
    const Bytes memory = s.sim().memory();
    for (const auto& d : found["differences"]) {
        // In "Input 2 (" index 6 is the digit, and '2' - '1' gives channel 1. This holds for
        // labels with a single digit, which is enough for the channels used here.
        const int ch = d["what"].get<std::string>()[6] - '1';
        EXPECT_EQ(d["expected"], -10.0 - ch) << d.dump();
        EXPECT_EQ(d["units"], "dB");
        // What the unit holds, as the live preset now shows it.
        EXPECT_EQ(d["unit"], test::live_page(s.dsp())["inputs"][ch]["gain"]) << d.dump();
        EXPECT_NE(d["unit"], d["expected"]);
    }
    // GET shows the list kept from the last verify, while POST reads the unit anew.
    EXPECT_EQ(s.get_ok("/api/verify")["differences"], found["differences"]);

    // Faults have to be off before the resend, or the unit could drop the repeated commands too.
    // The log is cleared so that the gain frames found below come from the resend and not from the
    // first edits.
    s.sim().set_faults({});
    s.sim().clear_frames();
    // Text is no switch: "false" would resend them.
    const auto refused = s.post("/api/verify", json{{"resend", "false"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << refused->body;
    EXPECT_TRUE(sent(0x34).empty());
    const ojson resent = s.post_ok("/api/verify", {{"resend", true}});
    EXPECT_EQ(resent, ojson({{"ok", true}, {"sent", 2}}));
    // the second may still be on its way to the emulator
    EXPECT_TRUE(eventually([&] { return sent(0x34).size() >= 2; }));
    const auto frames = sent(0x34);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][6], 1);
    EXPECT_EQ(frames[1][6], 3);
    // Sent again: no longer listed, and the unit holds them now.
    EXPECT_EQ(s.get_ok("/api/verify")["differences"], ojson::array());
    // An empty list from GET could just mean the entries were removed when sent. This fresh verify
    // is what shows the unit took the values.
    EXPECT_EQ(s.post_ok("/api/verify", json::object())["differences"], ojson::array());
}

TEST_F(Safety, DismissedDifferencesAreNoLongerListed) {
    auto& s = *stack_;
    sim::Faults f;
    f.ignore_code = 0x35;  // mute
    s.sim().set_faults(f);
    ASSERT_EQ(s.post_ok("/api/mute", {{"channel", 4}, {"muted", true}})["ok"], true);
    ASSERT_EQ(s.post_ok("/api/mute", {{"channel", 5}, {"muted", true}})["ok"], true);
    ASSERT_EQ(s.post_ok("/api/verify", json::object())["differences"].size(), 2u);
    const std::string first = s.get_ok("/api/verify")["differences"][0]["what"];
    // With "what" a single entry is dropped; the empty body further down drops all that are left,
    // here one.
    EXPECT_EQ(s.post_ok("/api/verify/dismiss", {{"what", first}})["dismissed"], 1);
    EXPECT_EQ(s.get_ok("/api/verify")["differences"].size(), 1u);
    EXPECT_EQ(s.post_ok("/api/verify/dismiss", json::object())["dismissed"], 1);
    EXPECT_EQ(s.get_ok("/api/verify")["differences"], ojson::array());
    s.sim().set_faults({});
    // Dismissing also gives up the resend: both mutes are still missing on the unit, but nothing
    // is left in the list to send.
    EXPECT_EQ(s.post_ok("/api/verify", {{"resend", true}})["sent"], 0);
}

// The settings file's switch: missing or true leaves the check on, false turns it off, and
// text (which no truth takes) leaves it on.
TEST_F(Safety, TheSettingsSwitchTheCheckAfterEdits) {
    auto& s = *stack_;
    const struct {
        ojson settings;
        bool on;
    } cases[] = {
        {ojson::object(), true},
        {{{"check_after_edits", true}}, true},
        {{{"check_after_edits", false}}, false},
        {{{"check_after_edits", "no"}}, true},
    };
    for (const auto& c : cases) {
        s.dsp().set_check_after_edits(!c.on);
        server::install_safety_net(s.ctx(), c.settings);
        EXPECT_EQ(s.dsp().check_after_edits(), c.on) << c.settings.dump();
    }
}

TEST_F(Safety, EditsAreCheckedAfterTheySettle) {
    auto& s = *stack_;
    s.dsp().set_check_after_edits(true);
    sim::Faults f;
    // One command per band and every third dropped, so the bands with index 2 and 5 are missing on
    // the unit, shown as EQ band 3 and EQ band 6.
    f.ignore_every = 3;
    s.sim().set_faults(f);
    for (int band = 0; band < 6; ++band) {
        ASSERT_EQ(s.post_ok("/api/eq", {{"channel", 6},
                                        {"band", band},
                                        {"gain", -2 - band},
                                        {"freq", 500 + 100 * band},
                                        {"q", 1.0},
                                        {"type", 0},
                                        {"bypass", false}})["ok"],
                  true);
    }
    // Each ignored band differs in several values, and the two bands' checks end apart.
    const std::set<std::string> want = {"EQ band 3", "EQ band 6"};
    // Rebuilt on each try, as the list grows while the checks finish. The nine characters from "EQ
    // band" on include the digit, and the set folds the several values of one band into one entry.
    std::set<std::string> bands;
    ojson listed;
    ASSERT_TRUE(eventually([&] {
        listed = s.get_ok("/api/verify")["differences"];
        bands.clear();
        for (const auto& d : listed) {
            const std::string what = d["what"];
            bands.insert(what.substr(what.find("EQ band"), 9));
        }
        return bands == want;
    })) << listed.dump();
    // Channels 0 to 3 are the inputs, so channel 6 is the output with index 2, shown as Output 3.
    for (const auto& d : listed) EXPECT_EQ(d["what"].get<std::string>().rfind("Output 3 (", 0), 0u);
    // Only the blocks holding output 3's EQ bands and its EQ-bypass word were read.
    std::set<int> polled;
    // Byte 6 of a read frame is the block number. A block covers 50 positions, so a field at
    // offset 120 would be in block 2. Taking the first and last band value is enough as long as
    // the bands span no more than two neighbouring blocks.
    for (const auto& fr : sent(0x27)) polled.insert(fr[6]);
    const std::size_t first_band = field::OUT_EQ_GAIN.of(2, 0),
                      last_band = field::OUT_EQ_TYPE.of(2, 5);
    std::set<int> touched = {static_cast<int>(first_band / 50), static_cast<int>(last_band / 50),
                             static_cast<int>(field::OUT_EQ_BYPASS.of(0, 2) / 50)};
    // Needed because std::includes is also true for an empty range, so a check that read nothing
    // would pass the next line.
    EXPECT_FALSE(polled.empty());
    EXPECT_TRUE(std::includes(touched.begin(), touched.end(), polled.begin(), polled.end()));
}

// Turned off by the settings, edits are never read back. The proof is a later edit made
// with the check on: it is read back and listed, and the earlier ones (in other blocks) are
// not, nor were their blocks polled.
TEST_F(Safety, NoReadAfterEditsWhenTheCheckIsOff) {
    auto& s = *stack_;
    sim::Faults f;
    f.ignore_every = 1;
    s.sim().set_faults(f);
    server::install_safety_net(s.ctx(), {{"check_after_edits", false}});
    for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(s.post_ok("/api/delay", {{"channel", ch}, {"ms", 1 + ch}})["ok"], true);
    server::install_safety_net(s.ctx(), ojson::object());
    ASSERT_EQ(s.post_ok("/api/delay", {{"channel", 11}, {"ms", 4}})["ok"], true);
    ojson listed;
    ASSERT_TRUE(eventually([&] {
        listed = s.get_ok("/api/verify")["differences"];
        return !listed.empty();
    })) << "the edit made with the check on was not read back";
    EXPECT_EQ(whats(listed), std::vector<std::string>{"Output 8 (OUT 8): Delay"}) << listed.dump();
    const auto polls = sent(0x27);
    ASSERT_FALSE(polls.empty());
    for (const auto& poll : polls) EXPECT_EQ(poll[6], polls[0][6]) << "another block was read";
}

}  // namespace
}  // namespace d73::test
