// A unit that withholds state blocks, through HTTP: what the unit never sent is unknown in
// every answer, in backups and what compares, restores and exports make of them, and no frame
// carries it.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "protocol/command_codes.hpp"
#include "protocol/encodings.hpp"
#include "prs/file_bytes.hpp"
#include "prs/page_preset.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_parser.hpp"
#include "server/backups.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

namespace fs = std::filesystem;

std::uint32_t _bits(std::initializer_list<int> blocks) {
    std::uint32_t bits = 0;
    for (int b : blocks) bits |= 1u << b;
    return bits;
}

std::vector<std::string> _paths(const ojson& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.get<std::string>());
    return out;
}

// Input 2 and output 8 hold gains far from the zeros a lost block leaves.
void _distinct_gains(sim::SimServer& sim) {
    Bytes memory = sim.memory();
    const auto put = [&](std::size_t at, double db) {
        const auto raw = static_cast<std::uint16_t>(gain_db_to_file(db));
        memory[at] = static_cast<std::uint8_t>(raw & 0xFF);
        memory[at + 1] = static_cast<std::uint8_t>(raw >> 8);
    };
    put(field::IN_GAIN.of(1), -3.0);
    put(field::OUT_GAIN.of(7), -6.0);
    sim.set_memory(memory);
}

struct Withheld {
    const char* what;
    std::uint32_t blocks;
};

// Every answer lists the same unread places and shows null there, and the unit's own value
// everywhere else.
TEST(UnreadValues, AreNullInEveryAnswerAndListed) {
    std::uint32_t all_but_0 = 0;
    for (int b = 1; b < 32; ++b) all_but_0 |= 1u << b;
    for (const Withheld& w :
         {Withheld{"blocks 5 and 28", _bits({5, 28})}, Withheld{"block 0", _bits({0})},
          Withheld{"every block but 0", all_but_0}}) {
        SCOPED_TRACE(w.what);
        Stack stack(false);
        _distinct_gains(stack.sim());
        auto faults = stack.sim().faults();
        faults.unanswered_blocks = w.blocks;
        stack.sim().set_faults(faults);
        ASSERT_TRUE(stack.dsp().connect());

        const auto unread = _paths(stack.get_ok("/api/connection")["unread"]);
        ASSERT_FALSE(unread.empty());
        const ojson state = stack.get_ok("/api/state");
        EXPECT_EQ(_paths(state["unread"]), unread);
        const ojson live = stack.get_ok("/api/livestate");
        EXPECT_EQ(live, ui_preset(decode_preset(stack.sim().memory()), "", Unread{unread}));
        EXPECT_EQ(_paths(stack.get_ok("/api/units")["units"][0]["unread"]), unread);

        // The live state's own members: null where unread, the unit's value where read.
        const Preset unit = decode_preset(stack.sim().memory());
        for (std::size_t i = 0; i < 4; ++i) {
            const bool read = Unread{unread}.read("/inputs/" + std::to_string(i) + "/gain");
            const ojson& gain = state["inputs"][i]["gain"];
            if (read)
                EXPECT_EQ(gain, gain_db_of(unit.inputs[i].gain)) << i;
            else
                EXPECT_TRUE(gain.is_null()) << i;
        }
        if (w.blocks == _bits({5, 28})) {
            EXPECT_EQ(unread.size(), 86u);
            EXPECT_TRUE(state["inputs"][1]["gain"].is_null());
            EXPECT_TRUE(state["outputs"][7]["gain"].is_null());
            EXPECT_TRUE(state["inputs"][0]["mute"].is_null());
            EXPECT_TRUE(live["inputs"][1]["eq"][6].is_null());
            EXPECT_EQ(state["inputs"][0]["gain"], gain_db_of(unit.inputs[0].gain));
        }
        if (w.blocks == _bits({0})) {
            EXPECT_TRUE(stack.get_ok("/api/units")["units"][0]["preset"].is_null())
                << "the working name lies in block 0";
        }
    }
}

class PartialBackup : public ::testing::Test {
  protected:
    void SetUp() override {
        server::keep_backups(stack.dsp(), stack.dir().path(), stack.dir().path());
        _distinct_gains(stack.sim());
        auto faults = stack.sim().faults();
        faults.unanswered_blocks = _bits({5, 28});
        stack.sim().set_faults(faults);
        ASSERT_TRUE(stack.dsp().connect());
    }
    ojson backups() { return stack.get_ok("/api/backups")["backups"]; }
    Stack stack{false};
};

// The backup of a partial read holds only what was read: its unread places are kept beside
// it, the file stays a preset file, and a later whole read takes a whole backup.
TEST_F(PartialBackup, IsMarkedAndHoldsNoZerosForUnreadValues) {
    const ojson list = backups();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["partial"], true);
    const auto unread = _paths(stack.get_ok("/api/connection")["unread"]);
    EXPECT_EQ(_paths(list[0]["unread"]), unread);

    const fs::path file = stack.dir() / "backups" / list[0]["name"].get<std::string>();
    const Preset read_back = read_preset(file).preset;  // a valid preset file
    const Preset seed = read_preset(stack.dir() / "00_base.prs").preset;
    EXPECT_EQ(read_back.inputs[1].gain, seed.inputs[1].gain) << "not the zeros of -60 dB";
    EXPECT_EQ(read_back.outputs[7].limiter, seed.outputs[7].limiter);
    EXPECT_EQ(read_back.inputs[0].gain, decode_preset(stack.sim().memory()).inputs[0].gain);
    EXPECT_EQ(file_unread(file).paths, unread);

    auto faults = stack.sim().faults();
    faults.unanswered_blocks = 0;
    stack.sim().set_faults(faults);
    ASSERT_TRUE(stack.dsp().refresh_state());
    const ojson after = backups();
    ASSERT_EQ(after.size(), 2u) << "the whole read takes a whole backup";
    EXPECT_EQ(after[0]["partial"], false);
    EXPECT_TRUE(after[0]["unread"].empty());
}

// Compared with the unit, a partial backup's unread values are no difference; restored, they
// are not sent, and the answer names them.
TEST_F(PartialBackup, CompareAndRestoreLeaveItsUnreadValuesAlone) {
    const std::string name = backups()[0]["name"];
    auto faults = stack.sim().faults();
    faults.unanswered_blocks = 0;
    stack.sim().set_faults(faults);
    ASSERT_TRUE(stack.dsp().refresh_state());
    ASSERT_TRUE(stack.dsp().state().unread.empty());

    const ojson same = stack.post_ok("/api/compare", {{"a", "unit"}, {"b", "backups/" + name}});
    EXPECT_TRUE(same["differences"].empty()) << same.dump();
    EXPECT_EQ(_paths(same["unread_b"]).size(), 86u);
    EXPECT_FALSE(same.contains("unread_a"));

    stack.sim().clear_frames();
    const ojson restored = stack.send_planned("/api/backups/restore", {{"name", name}});
    EXPECT_EQ(restored["ok"], true) << restored.dump();
    const auto skipped = _paths(restored["skipped"]);
    for (const char* p : {"/inputs/1/gain", "/outputs/7/gain", "/outputs/7/limiter",
                          "/inputs/0/muted", "/inputs/1/eq/6", "/inputs/0/link_mask"})
        EXPECT_NE(std::find(skipped.begin(), skipped.end(), p), skipped.end()) << p;
    for (const Bytes& f : received(stack.sim())) {
        const bool gain = f[5] == cmd::GAIN && (f[6] == 1 || f[6] == 11);
        EXPECT_FALSE(gain) << "a gain the backup never read went out";
        EXPECT_NE(f[5], cmd::MUTE) << "no mute word was read";
        EXPECT_FALSE(f[5] == cmd::LIMITER && f[6] == 11) << "output 8's limiter was not read";
    }
    EXPECT_GT(restored["pushed"]["gain"], 0);
    const Preset unit = decode_preset(stack.sim().memory());
    EXPECT_DOUBLE_EQ(gain_db_of(unit.inputs[1].gain), -3.0);
    EXPECT_DOUBLE_EQ(gain_db_of(unit.outputs[7].gain), -6.0);
}

// The EQ of a channel with a band not read is not exported; one wholly read is.
TEST_F(PartialBackup, EqExportRefusesUnreadBands) {
    const auto refused = stack.get("/api/eq_export?channel=1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_EQ(json::parse(refused->body)["error"],
              "bands 1, 2, 3, 4, 5, 6, 7, 8 of input 2 were not read from the unit; Refresh "
              "reads it again");
    const auto out4 = stack.get("/api/eq_export?channel=7");
    ASSERT_TRUE(out4);
    EXPECT_EQ(out4->status, 200) << out4->body;
}

// A value sent into a block the unit does not send is known, but a check of the unit cannot
// read it back: verify names it as not read rather than as held.
TEST_F(PartialBackup, VerifyNamesWhatItCouldNotReadBack) {
    ASSERT_EQ(stack.post_ok("/api/gain", {{"channel", 1}, {"db", -9.0}})["ok"], true);
    EXPECT_EQ(stack.get_ok("/api/state")["inputs"][1]["gain"], -9.0);
    const ojson checked = stack.post_ok("/api/verify", json::object());
    ASSERT_EQ(checked["ok"], true) << checked.dump();
    EXPECT_TRUE(checked["differences"].empty());
    const auto unread = _paths(checked["unread"]);
    EXPECT_NE(std::find(unread.begin(), unread.end(), "/inputs/1/gain"), unread.end());
}

// A backup that cannot be written says why in the list's answer until one is written.
TEST(BackupFailure, IsShownWithItsCauseUntilABackupIsWritten) {
    Stack stack(false);
    server::keep_backups(stack.dsp(), stack.dir().path(), stack.dir().path());
    { std::ofstream(stack.dir() / "backups") << "not a folder"; }
    ASSERT_TRUE(stack.dsp().connect());
    const ojson failed = stack.get_ok("/api/backups");
    ASSERT_TRUE(failed["error"].is_string()) << failed.dump();
    EXPECT_EQ(failed["error"].get<std::string>().rfind("Backup not written: ", 0), 0u);
    EXPECT_NE(failed["error"].get<std::string>().find((stack.dir() / "backups").string()),
              std::string::npos)
        << failed["error"];

    fs::remove(stack.dir() / "backups");
    ASSERT_TRUE(stack.dsp().connect());
    const ojson written = stack.get_ok("/api/backups");
    EXPECT_TRUE(written["error"].is_null());
    EXPECT_EQ(written["backups"].size(), 1u);
}

// A full disk and a folder that cannot be written, on a small file system of a private mount
// namespace: the backup at connect fails, its cause is kept in words, and no half file is
// left behind.
TEST(BackupFailure, AFullDiskOrAReadOnlyFolderIsReportedWithItsCause) {
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each check is an exit code: gtest cannot report from a forked child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=8k") != 0) {
            ::_exit(77);
        }
        int code = 0;
        {
            Stack stack(false);
            server::keep_backups(stack.dsp(), data, stack.dir().path());
            {
                std::ofstream fill(data / "filler", std::ios::binary);
                const std::string block(1024, 'x');
                while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                }
            }
            const auto error_has = [&](const char* cause) {
                return server::backup_error(data, "127.0.0.1").find(cause) != std::string::npos;
            };
            if (!stack.dsp().connect() || !error_has("No space left on device")) code = 1;
            std::error_code ec;
            for (fs::directory_iterator it(data / "backups", ec), end; !ec && it != end;
                 it.increment(ec))
                code = code ? code : 2;
            fs::remove(data / "filler");
            if (::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                code = code ? code : 77;
            else if (!stack.dsp().connect() || !error_has("Read-only file system"))
                code = code ? code : 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: no full-disk error, 2: a file left behind, 3: no read-only error";
}

}  // namespace
}  // namespace d73::test
