/*
 * The tests call the server's HTTP routes and check two sides of each action: the JSON that comes
 * back and the frames that the emulated unit received. The ServerPresets cases share one Stack,
 * and so one data folder and one connection; they load a preset, edit its JSON, save it, push it
 * by file name and then pick frames out by command byte. SetUp makes the connection usable again
 * and empties the frame list, so a case sees its own traffic. The address, interface and
 * interrupted-push cases build a Stack of their own, because they change the address, the
 * environment or the running push.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "protocol/command_codes.hpp"
#include "server/config.hpp"
#include "server/network_routes.hpp"
#include "server/preset_routes.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

// The Stack lives as long as the suite, so a file saved by one case is still there for the next.
// SavePushAndReadBack expects exactly two files in the list, so a case that saves under another
// name has to run after it.
class ServerPresets : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stack_ = new Stack(true); }
    static void TearDownTestSuite() { delete stack_; }
    // The order matters. Faults go first, since a limit left by PushStopsAtTheFirstCommandNotSent
    // could cut the new connection too; then a dropped connection is made again; the frames are
    // cleared last, because connecting sends frames of its own.
    void SetUp() override {
        stack_->sim().set_faults({});
        if (!stack_->dsp().connected()) {
            ASSERT_TRUE(stack_->dsp().connect());
        }
        stack_->sim().clear_frames();
    }
    // Keeps the frames whose byte 5 is cmd, in the order they arrived. The size test guards only
    // that byte; callers that read f[6] and f[7] rely on their command carrying two more bytes.
    static std::vector<Bytes> sent(std::uint8_t cmd) {
        std::vector<Bytes> out;
        for (auto& f : received(stack_->sim()))
            if (f.size() > 5 && f[5] == cmd) out.push_back(f);
        return out;
    }
    static Stack* stack_;
};
Stack* ServerPresets::stack_ = nullptr;

// A preset edited on the page, saved, pushed to the unit and read back is the same preset.
TEST_F(ServerPresets, SavePushAndReadBack) {
    auto& s = *stack_;
    const auto loaded = s.post_ok("/api/prs/load", {{"file", "00_base.prs"}});
    ASSERT_EQ(loaded["ok"], true) << loaded.dump();
    ojson preset = loaded["preset"];
    preset["inputs"][0]["name"] = "Kick";
    preset["inputs"][0]["gain"] = -6.5;
    preset["inputs"][1]["muted"] = true;
    preset["inputs"][2]["polarity"] = true;
    // Bit n of a link mask stands for channel n within the inputs or within the outputs. Mask 3 is
    // bits 0 and 1, so input 1 leads a group with input 2, and the led channel itself carries 0.
    preset["inputs"][0]["link_mask"] = 3;
    preset["inputs"][1]["link_mask"] = 0;
    preset["inputs"][3]["eq"][2] = {
        {"f", 1000.0}, {"g", -3.0}, {"q", 0.7}, {"t", 0}, {"bypass", true}};
    preset["outputs"][1]["delay"] = 10.5;
    // Inputs 1 and 3 are routed, at -6 and -3 dB. The push turns this list into a bit mask, 1 + 4
    // = 5, which the frame check further down looks for.
    preset["outputs"][1]["matrix"] = {1, 0, 1, 0};
    preset["outputs"][1]["matrix_db"] = {-6.0, 0.0, -3.0, 0.0};
    preset["outputs"][4]["xover"]["hp"] = {{"on", true}, {"f", 80.0}, {"type", 9}};

    // The folder part of the name is dropped and the extension added, so "../elsewhere/Show A"
    // becomes "Show A.prs" inside the data folder.
    const auto saved =
        s.post_ok("/api/prs/save", {{"file", "../elsewhere/Show A"}, {"state", preset}});
    EXPECT_EQ(saved, ojson({{"ok", true}, {"file", "Show A.prs"}}));
    const auto list = s.get_ok("/api/prs/list");
    EXPECT_EQ(list, ojson({"00_base.prs", "Show A.prs"}));

    const auto reopened = s.post_ok("/api/prs/load", {{"file", "Show A.prs"}});
    ASSERT_EQ(reopened["ok"], true);
    // The live state is later compared with this reopened copy and not with the edited JSON, so
    // the yardstick is what the file actually holds.
    const ojson file_preset = reopened["preset"];
    EXPECT_EQ(file_preset["inputs"][0]["name"], "Kick");
    EXPECT_EQ(file_preset["outputs"][1]["matrix"], ojson({1, 0, 1, 0}));

    // One call pushes; a preview first answers the plan and sends nothing.
    s.sim().clear_frames();
    const auto shown = s.post_ok("/api/prs/push", {{"file", "Show A.prs"}, {"preview", true}});
    ASSERT_TRUE(shown.contains("plan")) << shown.dump();
    // A gain set after the preview acts as a marker. Once its frame has arrived, frames sent
    // earlier on the connection have arrived too; without it, an empty list could just mean that
    // they were still on their way.
    EXPECT_EQ(s.post_ok("/api/gain", {{"channel", 3}, {"db", 0}}), ojson({{"ok", true}}));
    ASSERT_TRUE(eventually([&] { return !received(s.sim()).empty(); }));
    for (const auto& f : received(s.sim()))
        EXPECT_NE(f[cmd::COMMAND_AT], cmd::NAME) << "the preview sent a name";
    const auto pushed = s.post_ok("/api/prs/push", {{"file", "Show A.prs"}});
    ASSERT_EQ(pushed["ok"], true) << pushed.dump();
    EXPECT_EQ(pushed["skipped"], ojson::array());
    // Expected commands for each kind. 12 is 4 inputs plus 8 outputs, matrix has one command for
    // each output, gate and comp one for each input, and link is the 4 inputs plus a single round
    // of the 8 outputs. An entry of -1 is not compared.
    const ojson want_counts = {{"names", 12}, {"gain", 12},  {"delay", 12},  {"mute", 12},
                               {"phase", 12}, {"matrix", 8}, {"eq", 104},    {"gate", 4},
                               {"comp", 4},   {"xover", 16}, {"limiter", 8}, {"mtxlvl", -1},
                               {"link", 12}};
    for (const auto& [key, n] : want_counts.items())
        if (n != -1) {
            EXPECT_EQ(pushed["pushed"][key], n) << key;
        }

    // Output 2 routes inputs 1 and 3: mask 5 and two mix levels in input-position terms.
    bool found_mask = false;
    // Frames number the channels with the 4 inputs first, so output 2 is 4 + 1 = 5 in byte 6. Byte
    // 7 is the routing mask, which here happens to be 5 as well.
    for (const auto& f : sent(0x3A)) found_mask |= f[6] == 5 && f[7] == 5;
    EXPECT_TRUE(found_mask);
    int mix_for_output2 = 0;
    // Byte 7 is now the input position, 0 or 2 for inputs 1 and 3. Each match adds 1, so the total
    // must be exactly 2: a level missing or sent twice fails the check.
    for (const auto& f : sent(0x41)) mix_for_output2 += f[6] == 5 && (f[7] == 0 || f[7] == 2);
    EXPECT_EQ(mix_for_output2, 2);

    // Reads the unit again, so that the live state fetched next shows what the unit holds after
    // the push.
    const auto refreshed = s.post_ok("/api/refresh", json());
    ASSERT_EQ(refreshed["ok"], true);
    ojson live = s.get_ok("/api/livestate");
    ojson want = file_preset;
    want["preset_name"] = "";
    // Mix levels of unrouted inputs are not pushed.
    for (std::size_t j = 0; j < 8; ++j)
        for (std::size_t k = 0; k < 4; ++k)
            if (want["outputs"][j]["matrix"][k] == 0) {
                // The same null on both sides takes the level out of the comparison. Routed
                // levels, such as the -6 and -3 dB of output 2, still have to match.
                want["outputs"][j]["matrix_db"][k] = nullptr;
                live["outputs"][j]["matrix_db"][k] = nullptr;
            }
    EXPECT_EQ(live["inputs"], want["inputs"]);
    EXPECT_EQ(live["outputs"], want["outputs"]);
}

// The working preset's name, once sent, is the live preset's and a save of it writes it.
TEST_F(ServerPresets, WorkingNameInTheLivePresetAndTheSavedFile) {
    auto& s = *stack_;
    // The version is noted before the name is sent. It also comes with /api/state, so a page that
    // polls only the state can see that the live preset has changed and fetch it.
    const auto before = s.get("/api/livestate")->get_header_value("X-Live-Version");
    EXPECT_EQ(s.post_ok("/api/preset/name", {{"name", "Show A"}}), ojson({{"ok", true}}));
    EXPECT_NE(s.get("/api/state")->get_header_value("X-Live-Version"), before)
        << "the page is told to read it";
    const ojson live = s.get_ok("/api/livestate");
    EXPECT_EQ(live["preset_name"], "Show A");
    // The live state goes back as the state to save without any change, so both routes have to
    // agree on the form of a preset.
    EXPECT_EQ(s.post_ok("/api/prs/save", {{"file", "named"}, {"state", live}})["ok"], true);
    EXPECT_EQ(s.post_ok("/api/prs/load", {{"file", "named.prs"}})["preset"]["preset_name"],
              "Show A");
}

// The connection route: the state in words, the handshake's progress, and nothing unread
// after a handshake that got every block.
TEST_F(ServerPresets, ConnectionRouteSaysWhatTheConnectionDoes) {
    EXPECT_EQ(stack_->get_ok("/api/connection"), ojson({{"state", "connected"},
                                                        {"done", 69},
                                                        {"total", 69},
                                                        {"error", ""},
                                                        {"unread_blocks", ojson::array()},
                                                        {"unread", ojson::array()}}));
    // Nothing listens on this port, so the connection attempt is refused at once and the route
    // passes on the system's own words for it.
    Stack away(false, unused_port());
    EXPECT_FALSE(away.dsp().connect());
    const ojson status = away.get_ok("/api/connection");
    EXPECT_EQ(status["state"], "unreachable");
    EXPECT_EQ(status["error"], "Connection refused");
}

TEST_F(ServerPresets, LinkGroupsGoOutOneMasterAtATime) {
    auto& s = *stack_;
    ojson preset = s.post_ok("/api/prs/load", {{"file", "00_base.prs"}})["preset"];
    // Pairs of outputs: 3 is bits 0 and 1, 12 is bits 2 and 3, 48 is bits 4 and 5, 192 is bits 6
    // and 7. The second channel of a pair has 0. Among the inputs, 4 and 8 are just the channel's
    // own bit, so inputs 3 and 4 are not linked to others.
    const int out_masks[8] = {3, 0, 12, 0, 48, 0, 192, 0};
    const int in_masks[4] = {3, 0, 4, 8};
    for (int j = 0; j < 8; ++j) preset["outputs"][j]["link_mask"] = out_masks[j];
    for (int i = 0; i < 4; ++i) preset["inputs"][i]["link_mask"] = in_masks[i];
    // An extension in capitals counts as one: the name stays "pairs.PRS" and gets no second
    // ".prs".
    ASSERT_EQ(s.post_ok("/api/prs/save", {{"file", "pairs.PRS"}, {"state", preset}})["file"],
              "pairs.PRS");
    s.sim().clear_frames();

    const auto pushed = s.send_planned("/api/prs/push", {{"file", "dir/pairs.PRS"}});
    ASSERT_EQ(pushed["ok"], true) << pushed.dump();
    // The 4 inputs go out once. The 8 outputs go out once for each of the four pairs, 4 * 8 = 32.
    EXPECT_EQ(pushed["pushed"]["link"], 4 + 32);

    // The answer can be here before the emulator has taken in the last frames. The result of the
    // wait is not checked, since a frame that never came makes the list comparison below fail.
    eventually([] { return sent(0x3B).size() >= 36; }, 5);
    std::vector<std::pair<int, int>> links;
    for (const auto& f : sent(0x3B)) links.emplace_back(f[6], f[7]);
    // Each entry is a channel and its mask. The first twelve set the inputs and only the first
    // output pair; outputs 3 to 8 get their own bit, such as {6, 4} and {7, 8}. Each further round
    // of eight repeats the pairs so far and adds one: {6, 12}, {7, 0} in the second, then {8, 48},
    // {9, 0}, and at last {10, 192}, {11, 0}.
    const std::vector<std::pair<int, int>> want = {
        {0, 3},    {1, 0},    {2, 4},    {3, 8},  {4, 3},  {5, 0},  {6, 4},  {7, 8},    {8, 16},
        {9, 32},   {10, 64},  {11, 128}, {4, 3},  {5, 0},  {6, 12}, {7, 0},  {8, 16},   {9, 32},
        {10, 64},  {11, 128}, {4, 3},    {5, 0},  {6, 12}, {7, 0},  {8, 48}, {9, 0},    {10, 64},
        {11, 128}, {4, 3},    {5, 0},    {6, 12}, {7, 0},  {8, 48}, {9, 0},  {10, 192}, {11, 0},
    };
    EXPECT_EQ(links, want);
    // Links come last.
    // Links come last; only the read-back follows them.
    auto all = received(s.sim());
    // Takes out requests, keepalives and ready frames, so that the last one left is the last that
    // set something on the unit.
    std::erase_if(all, [](const Bytes& f) {
        return f[cmd::COMMAND_AT] == cmd::BLOCK_REQUEST ||
               f[cmd::COMMAND_AT] == cmd::PRESET_NAME_REQUEST ||
               f[cmd::COMMAND_AT] == cmd::KEEPALIVE || f[cmd::COMMAND_AT] == cmd::FIXED_REQUEST ||
               f[cmd::COMMAND_AT] == cmd::READY;
    });
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back()[cmd::COMMAND_AT], cmd::LINK);
}

TEST_F(ServerPresets, PushStopsAtTheFirstCommandNotSent) {
    auto& s = *stack_;
    // A push reads the unit again first: the fault is to cut the push, not that read.
    s.sim().clear_frames();
    ASSERT_EQ(s.post_ok("/api/refresh", json::object())["ok"], true);
    // The number of frames one full read costs. A push starts with the same read, so this is the
    // offset from which its own commands are counted.
    const auto reads = static_cast<int>(received(s.sim()).size());
    // The plan is made while the connection still works, and the push below names it by its id in
    // place of a file.
    const std::string plan =
        s.post_ok("/api/prs/push", {{"file", "00_base.prs"}, {"preview", true}})["plan"]["id"];
    sim::Faults faults;
    // Lets the whole read through and then 20 frames of the push, which ends it within the
    // settings of input 2, after input 1 is complete.
    faults.close_after_frames = reads + 20;
    s.sim().set_faults(faults);
    const auto pushed = s.post_ok("/api/prs/push", {{"plan", plan}});
    EXPECT_EQ(pushed["ok"], false);
    // Which unit holds the half-sent preset, and channels counted as the page counts them.
    EXPECT_EQ(pushed["error"],
              "The push to Unit 1 (127.0.0.1) stopped part-way: set_eq on In 2 was not sent. "
              "Sent: In 1 in full; not sent: all or part of In 2\u20134, Out 1\u20138, and the "
              "links. Unit 1 (127.0.0.1) now holds part of this preset.")
        << pushed.dump();
    // The counts are summed over the kinds of command. For comparison, names, gain, delay, mute
    // and phase alone make 5 * 12 = 60 in the full push of SavePushAndReadBack, so a sum under 40
    // shows that the push did not carry on.
    long long total = 0;
    for (const auto& [key, n] : pushed["pushed"].items()) total += n.get<long long>();
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 40) << "nothing after the failed command";
    // Links are the last step of a push, so one that stops early has sent none.
    EXPECT_EQ(pushed["pushed"]["link"], 0);
    s.sim().set_faults({});
}

TEST_F(ServerPresets, FileErrors) {
    auto& s = *stack_;
    write_file(s.dir() / "junk.prs", "just some text");
    // The names probe how a path is cut down to a file name. A trailing slash does not fall back
    // to "00_base.prs". The name with a NUL is built with its length, 11 + 1 + 4 = 16, because a
    // plain literal would end at the NUL and name a file that exists.
    const struct {
        const char* route;
        json body;
        std::string error;
    } rows[] = {
        {"/api/prs/load", {{"file", "missing.prs"}}, "file not found"},
        {"/api/prs/load", {{"file", "00_base.prs/"}}, "file not found"},
        {"/api/prs/load", {{"file", ".."}}, "file not found"},
        {"/api/prs/load", {{"file", std::string("00_base.prs\0.txt", 16)}}, "file not found"},
        {"/api/prs/push", {{"file", "sub/missing.prs"}}, "file not found"},
        {"/api/prs/load",
         {{"file", "junk.prs"}},
         "Not a ZURO73 preset (magic was b'just some text')"},
        {"/api/prs/save",
         {{"file", "bad\x01name"}, {"state", json::object()}},
         "invalid file name"},
    };
    for (const auto& r : rows) {
        // The whole answer is compared, so an extra key next to the error fails as well.
        const auto answer = s.post_ok(r.route, r.body);
        EXPECT_EQ(answer, ojson({{"ok", false}, {"error", r.error}})) << r.body.dump();
    }
    // A save without state fails inside the patch and writes nothing.
    const auto no_state = s.post_ok("/api/prs/save", {{"file", "nothing"}});
    EXPECT_EQ(no_state["ok"], false);
    EXPECT_FALSE(std::filesystem::exists(s.dir() / "nothing.prs"));
}

TEST_F(ServerPresets, SaveTemplateChoice) {
    // A fresh session has no remembered template: the seed in the data folder serves.
    Stack fresh(false, unused_port());
    const ojson preset = stack_->post_ok("/api/prs/load", {{"file", "00_base.prs"}})["preset"];
    EXPECT_EQ(fresh.post_ok("/api/prs/save", {{"file", "a"}, {"state", preset}})["ok"], true);

    // A remembered template that was deleted since is not replaced by the seed.
    std::filesystem::copy_file(fresh.dir() / "a.prs", fresh.dir() / "t.prs");
    // Loading makes t.prs the remembered template; removing the file afterwards leaves the session
    // pointing at something that is gone.
    ASSERT_EQ(fresh.post_ok("/api/prs/load", {{"file", "t.prs"}})["ok"], true);
    std::filesystem::remove(fresh.dir() / "t.prs");
    EXPECT_EQ(fresh.post_ok("/api/prs/save", {{"file", "b"}, {"state", preset}}),
              ojson({{"ok", false}, {"error", server::NO_TEMPLATE_MESSAGE}}));

    Stack bare(false, unused_port());
    // With the seed removed as well as nothing remembered, a save has no template to start from.
    std::filesystem::remove(bare.dir() / "00_base.prs");
    EXPECT_EQ(bare.post_ok("/api/prs/save", {{"file", "c"}, {"state", preset}}),
              ojson({{"ok", false}, {"error", server::NO_TEMPLATE_MESSAGE}}));

    // Pushing with no unit sends nothing.
    EXPECT_EQ(
        fresh.send_planned("/api/prs/push", {{"file", "a.prs"}}),
        ojson({{"ok", false}, {"error", "Unit 1 (127.0.0.1) is not connected: nothing was sent"}}));
}

TEST(ServerUnitAddress, ValidationSettingsFileAndReconnect) {
    Stack stack(false, unused_port());
    const auto config = stack.ctx().config_path();
    // The keys theme and n have nothing to do with the address. They are there to show that a
    // change of address keeps them.
    write_file(config, R"({"theme": "dark", "unit_ip": "127.0.0.2", "n": [1, 2]})");

    // One kind of mistake each: a part above 255, too few parts, too many, an empty part, a sign,
    // a letter, and a space inside the address. Spaces around it are accepted, as shown further
    // down.
    for (const char* bad :
         {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "+1.2.3.4", "1.2.3.a", "1. 2.3.4"}) {
        EXPECT_EQ(stack.post_ok("/api/unit_ip", {{"ip", bad}}),
                  ojson({{"ok", false}, {"error", server::BAD_IP_MESSAGE}}))
            << bad;
    }
    // These bodies are valid JSON but hold no address. They are sent as raw text and must give the
    // same message as a bad address.
    for (const char* falsy : {"null", "0", "\"\"", "[]", "{}"}) {
        auto res = stack.post("/api/unit_ip", std::string(falsy));
        ASSERT_TRUE(res);
        EXPECT_EQ(ojson::parse(res->body)["error"], server::BAD_IP_MESSAGE) << falsy;
    }
    EXPECT_EQ(stack.post_ok("/api/unit_ip", {{"ip", 5}})["ok"], false);
    // After all the refusals the file is still the same byte for byte.
    EXPECT_EQ(test::read_file(config), R"({"theme": "dark", "unit_ip": "127.0.0.2", "n": [1, 2]})");

    // Taken, kept and connected to in the one form the unit list knows it by.
    EXPECT_EQ(stack.post_ok("/api/unit_ip", {{"ip", "  127.000.0.001 "}}),
              ojson({{"ok", true}, {"ip", "127.0.0.1"}}));
    EXPECT_EQ(stack.ctx().address->host(), "127.0.0.1");
    EXPECT_EQ(stack.get_ok("/api/state")["ip"], "127.0.0.1");
    // The address is replaced where it stood, the other keys keep their order, and the unit's name
    // is added at the end.
    EXPECT_EQ(test::read_file(config),
              R"({"theme": "dark", "unit_ip": "127.0.0.1", "n": [1, 2], "unit_name": "Unit 1"})");
    // The address change starts connecting in the background. Waiting for it here keeps that work
    // from overlapping with the next step.
    stack.ctx().background.join_all();

    // A missing settings file is created with the unit's address and name.
    std::filesystem::remove(config);
    EXPECT_EQ(stack.post_ok("/api/unit_ip", {{"ip", "127.0.0.2"}})["ok"], true);
    EXPECT_EQ(test::read_file(config), R"({"unit_ip": "127.0.0.2", "unit_name": "Unit 1"})");
    stack.ctx().background.join_all();
}

TEST(ServerUnitAddress, UnsavedAddressStillTakesEffect) {
    Stack stack(false, unused_port());
    // The settings file's place is taken by a folder, so it cannot be replaced.
    std::filesystem::create_directories(stack.ctx().config_path() / "x");
    const auto answer = stack.post_ok("/api/unit_ip", {{"ip", "127.0.0.3"}});
    // The change itself succeeds. Only "saved" and "error" tell that the address will not be found
    // in the settings file later.
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["ip"], "127.0.0.3");
    EXPECT_EQ(answer["saved"], false);
    EXPECT_TRUE(answer["error"].is_string());
    EXPECT_EQ(stack.ctx().address->host(), "127.0.0.3");
    stack.ctx().background.join_all();
}

TEST(ServerUnitAddress, ReconnectsToTheNewAddress) {
    Stack stack(false, unused_port());
    // The emulator listens on 127.0.0.1; the session's port already points elsewhere, so
    // aim the port at the emulator and the address change brings the connection up.
    stack.ctx().address->set_port(stack.sim().port());
    EXPECT_EQ(stack.post_ok("/api/unit_ip", {{"ip", "127.0.0.1"}})["ok"], true);
    // The connection is made in the background, so the check below means something only after this
    // wait.
    stack.ctx().background.join_all();
    EXPECT_TRUE(stack.dsp().connected());
}

// The route serves what the system's lister prints, loopback left out: an ifconfig of the
// test's own comes first on PATH, so the answer does not depend on this machine.
TEST(ServerInterfacesRoute, ListsNoLoopbackAddresses) {
    TempDir bin;
    write_file(bin / "ifconfig",
               "#!/bin/sh\n"
               "cat <<'END'\n"
               "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
               "        inet 127.0.0.1  netmask 255.0.0.0\n"
               "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
               "        inet 192.168.1.20  netmask 255.255.255.0  broadcast 192.168.1.255\n"
               "wlan0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
               "        inet 10.0.0.7  netmask 255.0.0.0\n"
               "END\n");
    // The script needs the execute bit, or the search through PATH would pass over it.
    std::filesystem::permissions(bin / "ifconfig", std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string kept = old_path ? old_path : "";
    ::setenv("PATH", (bin.path().string() + ":" + kept).c_str(), 1);
    ojson list;
    {
        // The inner block ends the Stack before PATH is put back, so its server is gone when the
        // environment changes again.
        Stack stack(false, unused_port());
        list = stack.get_ok("/api/interfaces");
    }
    ::setenv("PATH", kept.c_str(), 1);
    EXPECT_EQ(
        list,
        ojson::parse(
            R"([{"name": "eth0", "ip": "192.168.1.20"}, {"name": "wlan0", "ip": "10.0.0.7"}])"));
}

}  // namespace
}  // namespace d73::test

namespace d73::test {
namespace {

// An address change meets a push: it asks first, and once told to go on, the push says
// which unit it left half-pushed and what it did not send.
TEST(ServerPushMeetsAnAddressChange, AsksFirstThenTellsWhatTheUnitHolds) {
    Stack s(true);
    // Written by the push thread and read only after join, so it needs no lock.
    std::optional<ojson> pushed;
    s.sim().clear_frames();
    // The request returns only when the push has ended, so it needs a thread of its own while the
    // test changes the address.
    std::thread push([&] { pushed = s.send_planned("/api/prs/push", {{"file", "00_base.prs"}}); });
    // Once the push itself is under way, past the read of the unit before it.
    ASSERT_TRUE(eventually([&] {
        for (const Bytes& f : received(s.sim()))
            if (f[cmd::COMMAND_AT] == cmd::GAIN) return true;
        return false;
    }));
    ASSERT_TRUE(s.ctx().running->running().has_value());
    const auto asked = s.post_ok("/api/unit_ip", {{"ip", "127.0.0.2"}});
    EXPECT_EQ(asked["ok"], false);
    EXPECT_EQ(asked["error"],
              "A push to Unit 1 (127.0.0.1) is running: stop it and change the address?");
    EXPECT_EQ(s.ctx().address->host(), "127.0.0.1") << "nothing changed before the answer";
    // The same request with "stop" set is the answer to the question: it ends the push and then
    // takes the new address.
    EXPECT_EQ(s.post_ok("/api/unit_ip", {{"ip", "127.0.0.2"}, {"stop", true}})["ok"], true);
    push.join();
    ASSERT_TRUE(pushed);
    EXPECT_EQ((*pushed)["ok"], false);
    const std::string error = (*pushed)["error"];
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("The push to Unit 1 (127.0.0.1) stopped part-way: ", 0), 0u) << error;
    EXPECT_NE(error.find(" now holds part of this preset."), std::string::npos) << error;
    EXPECT_EQ(error.find("channel "), std::string::npos) << "channels counted as In/Out: " << error;
    EXPECT_FALSE(s.ctx().running->running());
    s.ctx().background.join_all();
}

}  // namespace
}  // namespace d73::test
