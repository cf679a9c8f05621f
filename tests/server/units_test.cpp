// Several units from one server: the list, requests naming a unit, and one unit's trouble
// kept away from the others. The units are emulators on 127.0.0.1, 127.0.0.2, ... sharing
// one free port, the unit port of the server under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "common/log.hpp"
#include "server/config.hpp"
#include "server/network_routes.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"
#include "server_fixture.hpp"
#include "venue.hpp"

namespace d73::test {
namespace {

// Turns spaced hex pairs into bytes: a space moves on by one character, a pair by two, so "10 02"
// gives 0x10 and 0x02. A lone digit at the end is dropped, and text that does not start as hex
// makes stoi throw.
Bytes hex_bytes(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += text[i] == ' ' ? 1 : 2)
        if (text[i] != ' ')
            out.push_back(
                static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keep-alives an emulator received: its meter polls.
std::size_t keepalives(const sim::SimServer& sim) {
    const Bytes keepalive = build_packet(0x40);
    // One snapshot supplies both iterators; two calls to frames() could give ends of different
    // lists.
    const auto frames = sim.frames();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [&](const auto& f) { return f.bytes == keepalive; }));
}

TEST(Units, ListAddsValidatesAndRemoves) {
    Venue venue(1);
    Stack& s = venue.stack();
    const auto alone = s.get_ok("/api/units")["units"];
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]["address"], "127.0.0.1");
    EXPECT_EQ(alone[0]["state"], "connected");
    EXPECT_EQ(alone[0]["first"], true);

    // Bad addresses, the first unit and a second spelling of a listed one are refused.
    const struct {
        json address;
        const char* error;
    } refused[] = {
        {"", server::BAD_IP_MESSAGE},
        {"127.0.0", server::BAD_IP_MESSAGE},
        {"127.0.0.256", server::BAD_IP_MESSAGE},
        {"127.0.0.x", server::BAD_IP_MESSAGE},
        {5, server::BAD_IP_MESSAGE},
        {" 127.0.0.1 ", server::LISTED_UNIT_MESSAGE},
        {"127.000.0.1", server::LISTED_UNIT_MESSAGE},
    };
    for (const auto& row : refused) {
        const auto answer = s.post_ok("/api/units/add", json{{"address", row.address}});
        EXPECT_EQ(answer["ok"], false) << row.address;
        EXPECT_EQ(answer["error"], row.error) << row.address;
    }
    EXPECT_FALSE(std::filesystem::exists(s.dir() / "config.json")) << "a refusal saves nothing";

    EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", " 127.0.0.2"}}),
              (ojson{{"ok", true}, {"address", "127.0.0.2"}, {"name", "Unit 2"}}));
    EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.02"}})["error"],
              server::LISTED_UNIT_MESSAGE);
    EXPECT_EQ(
        read_text(s.dir() / "config.json"),
        R"({"unit_ip": "127.0.0.1", "unit_name": "Unit 1", "more_units": [{"ip": "127.0.0.2", "name": "Unit 2"}]})");
    ASSERT_TRUE(
        eventually([&] { return venue.unit_entry("127.0.0.2")["state"] == "connected"; }, 30));
    const auto listed = s.get_ok("/api/units")["units"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["address"], "127.0.0.1") << "the first unit first";
    EXPECT_EQ(listed[1]["first"], false);
    for (const char* key : {"connected", "name", "preset", "clip", "limiting"})
        EXPECT_TRUE(listed[1].contains(key)) << key;

    // The first unit goes only through its address; a unit not listed is not removed.
    EXPECT_EQ(s.post_ok("/api/units/remove", json{{"address", "127.0.0.1"}})["error"],
              server::FIRST_UNIT_MESSAGE);
    EXPECT_EQ(s.post_ok("/api/units/remove", json{{"address", "127.0.0.3"}})["error"],
              server::UNLISTED_UNIT_MESSAGE);
    EXPECT_EQ(s.post_ok("/api/unit_ip", json{{"ip", "127.0.0.2"}})["error"],
              server::LISTED_UNIT_MESSAGE);

    const int accepted = venue.sim(2).connections_accepted();
    EXPECT_EQ(s.post_ok("/api/units/remove", json{{"address", "127.0.0.2"}})["ok"], true);
    EXPECT_EQ(s.get_ok("/api/units")["units"].size(), 1u);
    EXPECT_EQ(read_text(s.dir() / "config.json"),
              R"({"unit_ip": "127.0.0.1", "unit_name": "Unit 1", "more_units": []})");
    EXPECT_TRUE(eventually([&] { return !venue.sim(2).client_connected(); }));
    s.ctx().background.join_all();
    EXPECT_EQ(venue.sim(2).connections_accepted(), accepted) << "a removed unit does not reconnect";
    EXPECT_EQ(s.post("/api/gain", json{{"channel", 0}, {"db", -6}, {"unit", "127.0.0.2"}})->status,
              404);
}

TEST(Units, RequestsReachOnlyTheUnitTheyName) {
    Venue venue(1);
    venue.add_all();
    Stack& s = venue.stack();
    // The connections have already produced frames; clearing both emulators lets the counts below
    // start from zero.
    venue.sim(1).clear_frames();
    venue.sim(2).clear_frames();
    // Channel 0 is input 1. Its level is sent low byte first: DC 00 is 220, against 18 01, or 280,
    // in the fixture's marker frame for 0 dB.
    const Bytes gain = hex_bytes("10 02 00 01 04 34 00 DC 00 10 03 EC");  // input 1 to -6 dB

    EXPECT_EQ(s.post_ok("/api/gain", json{{"channel", 0}, {"db", -6}, {"unit", "127.0.0.2"}}),
              (ojson{{"ok", true}}));
    // The answer can arrive before the emulator has recorded the frame, so the test waits. Only
    // then does an empty list at unit 1 mean anything.
    ASSERT_TRUE(eventually([&] { return received(venue.sim(2)).size() == 1; }));
    EXPECT_EQ(received(venue.sim(2))[0], gain);
    EXPECT_TRUE(received(venue.sim(1)).empty());
    // Each unit keeps its own state: the same input reads -6 on the second unit and still 0 on the
    // first.
    EXPECT_EQ(s.get_ok("/api/state?unit=127.0.0.2")["inputs"][0]["gain"], -6.0);
    EXPECT_EQ(s.get_ok("/api/state")["inputs"][0]["gain"], 0.0);
    EXPECT_EQ(s.get_ok("/api/state?unit=127.0.0.2")["ip"], "127.0.0.2");

    // Without `unit`, or naming the first, the first unit is meant, answer for answer.
    venue.sim(2).clear_frames();
    EXPECT_EQ(s.post_ok("/api/gain", json{{"channel", 0}, {"db", -6}}), (ojson{{"ok", true}}));
    EXPECT_EQ(s.post_ok("/api/mute", json{{"channel", 0}, {"muted", true}, {"unit", "127.0.0.1"}}),
              (ojson{{"ok", true}}));
    EXPECT_EQ(s.post_ok("/api/mute", json{{"channel", 0}, {"muted", true}, {"unit", nullptr}}),
              (ojson{{"ok", true}}));
    // Three frames for three requests: one gain and two mutes. The second mute repeats a value
    // already set and is still sent, and its null unit counts as no unit at all.
    ASSERT_TRUE(eventually([&] { return received(venue.sim(1)).size() == 3; }));
    EXPECT_TRUE(received(venue.sim(2)).empty());
    // Whole bodies are compared as text. This holds because no loop runs for the first unit, so
    // its meters do not move between the two requests.
    for (const char* path : {"/api/state", "/api/meters", "/api/livestate"})
        EXPECT_EQ(s.get(path)->body, s.get(std::string(path) + "?unit=127.0.0.1")->body) << path;

    // A route that does not read its body takes `unit` from it or from the query.
    const int accepted = venue.sim(2).connections_accepted();
    // Connecting a unit that is already connected opens a fresh connection, exactly one, and the
    // count two lines down shows that it went to the second unit.
    EXPECT_EQ(s.post_ok("/api/connect", json{{"unit", "127.0.0.2"}}),
              (ojson{{"ok", true}, {"connected", true}}));
    EXPECT_EQ(venue.sim(2).connections_accepted(), accepted + 1);
    EXPECT_EQ(s.post_ok("/api/refresh?unit=127.0.0.2", json::object())["state"]["ip"], "127.0.0.2");

    // The first unit's address is not changed through another unit.
    EXPECT_EQ(s.post_ok("/api/unit_ip", json{{"ip", "127.0.0.5"}, {"unit", "127.0.0.2"}})["ok"],
              false);
    // The refusal must also have no effect: the address the program uses is still the old one.
    EXPECT_EQ(s.ctx().address->host(), "127.0.0.1");
}

// A further unit gets the first unit's safety net and pacing as they stand when it is added:
// the switch of the check after edits, the route pauses, and backups of its own.
TEST(Units, AFurtherUnitTakesTheFirstUnitsSettings) {
    Venue venue(2);
    Stack& s = venue.stack();
    s.ctx().pacing = server::RoutePacing::real().scaled(0.37);
    s.dsp().set_check_after_edits(false);
    ASSERT_EQ(s.post_ok("/api/units/add", json{{"address", unit_host(2)}})["ok"], true);
    s.dsp().set_check_after_edits(true);
    ASSERT_EQ(s.post_ok("/api/units/add", json{{"address", unit_host(3)}})["ok"], true);

    const auto second = s.ctx().units->find(unit_host(2));
    const auto third = s.ctx().units->find(unit_host(3));
    ASSERT_TRUE(second && third);
    EXPECT_FALSE(second->dsp().check_after_edits());
    EXPECT_TRUE(third->dsp().check_after_edits());
    for (const auto& unit : {second, third}) {
        const server::RoutePacing& p = unit->context().pacing;
        EXPECT_EQ(p.eq_all_pause, s.ctx().pacing.eq_all_pause);
        EXPECT_EQ(p.recall_settle, s.ctx().pacing.recall_settle);
        EXPECT_EQ(p.push_link_config_pause, s.ctx().pacing.push_link_config_pause);
    }
    // Each unit's first handshake leaves a backup of what it holds.
    EXPECT_TRUE(eventually(
        [&] {
            std::set<std::string> addresses;
            const ojson backups = s.get_ok("/api/backups")["backups"];
            for (const auto& b : backups) addresses.insert(b["address"].get<std::string>());
            return addresses.count(unit_host(2)) && addresses.count(unit_host(3));
        },
        60));
}

// The rows put the bad unit in the body and in the query, on POST and GET routes. Text that names
// no listed unit gives 404, even when it is no address at all; a unit that is not text gives 400.
TEST(Units, UnknownUnitIsNotFoundAndNothingIsSent) {
    Venue venue(1);
    venue.add_all();
    Stack& s = venue.stack();
    venue.sim(1).clear_frames();
    venue.sim(2).clear_frames();

    const struct {
        bool post;
        const char* path;
        json body;
        int status;
    } rows[] = {
        {true, "/api/gain", {{"channel", 0}, {"db", -6}, {"unit", "127.0.0.9"}}, 404},
        {true,
         "/api/eq_all",
         {{"channel", 0}, {"bands", json::array()}, {"unit", "127.0.0.9"}},
         404},
        {true, "/api/connect", {{"unit", "10.0.0.1"}}, 404},
        {true, "/api/gain?unit=127.0.0.9", {{"channel", 0}, {"db", -6}}, 404},
        {false, "/api/state?unit=127.0.0.9", {}, 404},
        {false, "/api/livestate?unit=nonsense", {}, 404},
        {true, "/api/gain", {{"channel", 0}, {"db", -6}, {"unit", 2}}, 400},
    };
    for (const auto& row : rows) {
        // The body is used for POST rows only; for GET rows it is null and appears just in the
        // failure message.
        const auto res = row.post ? s.post(row.path, row.body) : s.get(row.path);
        ASSERT_TRUE(res) << row.path;
        EXPECT_EQ(res->status, row.status) << row.path << " " << row.body.dump();
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << row.path;
        const auto answer = json::parse(res->body, nullptr, false);
        EXPECT_EQ(answer["ok"], false) << row.path;
        EXPECT_TRUE(answer["error"].is_string()) << row.path;
    }
    // One more command behind them, so the emulators have taken all that was sent.
    s.post_ok("/api/mute", json{{"channel", 1}, {"muted", true}, {"unit", "127.0.0.2"}});
    // Exactly one frame means that the mute alone arrived; a command let through from the rows
    // would make it two.
    ASSERT_TRUE(eventually([&] { return received(venue.sim(2)).size() == 1; }));
    EXPECT_TRUE(received(venue.sim(1)).empty());
    EXPECT_EQ(received(venue.sim(2)).size(), 1u);
}

// Eight units; one drops and stays away, one accepts but never answers: the other six keep
// taking their commands and their meter polls.
TEST(Units, OneUnitsTroubleLeavesTheOthersAlone) {
    Venue venue(7);
    venue.add_all();
    Stack& s = venue.stack();
    constexpr int dropped = 3, silent = 5;

    auto faults = venue.sim(silent).faults();
    // The fault is set before the connection is closed, so the reconnect already meets a unit that
    // accepts and stays silent. The other order would leave time for a normal handshake.
    faults.never_answer = true;
    venue.sim(silent).set_faults(faults);
    venue.sim(silent).close_connection();
    venue.sim(dropped).stop();
    // Both faults must have been noticed before commands go out; otherwise a command could still
    // meet a session that counts as connected.
    ASSERT_TRUE(
        eventually([&] { return venue.unit_entry(unit_host(dropped))["connected"] == false; }));
    ASSERT_TRUE(
        eventually([&] { return venue.unit_entry(unit_host(silent))["connected"] == false; }));

    // Nine slots so that the unit number 1 to 8 is the index; slot 0 stays unused.
    std::vector<std::size_t> polls(9);
    for (int n = 1; n <= 8; ++n) {
        venue.sim(n).clear_frames();
        polls[static_cast<std::size_t>(n)] = keepalives(venue.sim(n));
    }
    for (int n = 1; n <= 8; ++n) {
        // Each unit gets its own number as the delay, so a command that reached the wrong unit
        // would show as a wrong value and not only as a wrong count.
        const auto answer =
            s.post_ok("/api/delay", json{{"channel", 4}, {"ms", n}, {"unit", unit_host(n)}});
        // No result is demanded of the silent unit. The dropped one must answer ok false, and the
        // other six ok true.
        if (n != silent) {
            EXPECT_EQ(answer["ok"], n != dropped) << "unit " << n;
        }
    }
    for (int n = 1; n <= 8; ++n) {
        if (n == dropped || n == silent) continue;
        ASSERT_TRUE(eventually([&] { return received(venue.sim(n)).size() == 1; })) << "unit " << n;
        // Channel 4 in the request is the first output, index 0 here, since the outputs are
        // numbered after the four inputs.
        const auto delay = s.get_ok("/api/state?unit=" + unit_host(n))["outputs"][0]["delay"];
        EXPECT_EQ(delay, static_cast<double>(n)) << "unit " << n;
        // The fixture runs no loops for the first unit; every further unit has its own.
        if (n > 1) {
            // Four more polls than at the start show a loop that keeps running, not just one poll
            // that was already under way.
            EXPECT_TRUE(eventually([&] {
                return keepalives(venue.sim(n)) >= polls[static_cast<std::size_t>(n)] + 4;
            })) << "unit "
                << n << " is still polled for meters";
        }
        EXPECT_EQ(s.get_ok("/api/meters?unit=" + unit_host(n))["outputs"].size(), 8u);
    }
    // Losing the connection shows at once as connected false; these words describe the state the
    // unit settles in, so they are waited for separately.
    EXPECT_TRUE(eventually(
        [&] { return venue.unit_entry(unit_host(dropped))["state"] == "not reachable"; }));
}

// Address changes and list changes at the same moment: the settings file ends with what the
// program runs, whatever order the writes took.
TEST(Units, SimultaneousChangesAllReachTheSettingsFile) {
    Venue venue(0);
    Stack& s = venue.stack();
    const auto file_matches_program = [&] {
        const auto record = ojson::parse(read_text(s.dir() / "config.json"));
        EXPECT_EQ(record["unit_ip"], s.ctx().address->host());
        std::vector<std::string> hosts;
        for (const auto& entry : record[server::MORE_UNITS_KEY]) hosts.push_back(entry["ip"]);
        EXPECT_EQ(hosts, s.ctx().units->hosts());
    };
    // Each request waits for the others to be ready, then all go at once.
    const auto at_once = [&](const std::vector<std::pair<std::string, json>>& requests) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (const auto& [path, body] : requests)
            threads.emplace_back([&, path = path, body = body] {
                ++ready;
                while (ready.load() < static_cast<int>(requests.size())) std::this_thread::yield();
                EXPECT_EQ(s.post_ok(path, body)["ok"], true) << path << " " << body;
            });
        for (auto& t : threads) t.join();
    };

    std::vector<std::pair<std::string, json>> requests;
    for (int n = 1; n <= 8; ++n)
        requests.push_back({"/api/units/add", {{"address", "127.0.2." + std::to_string(n)}}});
    for (int n = 1; n <= 4; ++n)
        requests.push_back({"/api/unit_ip", {{"ip", "127.0.1." + std::to_string(n)}}});
    at_once(requests);
    EXPECT_EQ(s.ctx().units->hosts().size(), 8u);
    file_matches_program();

    requests.clear();
    for (int n = 1; n <= 4; ++n)
        requests.push_back({"/api/units/remove", {{"address", "127.0.2." + std::to_string(n)}}});
    for (int n = 5; n <= 8; ++n)
        requests.push_back({"/api/unit_ip", {{"ip", "127.0.1." + std::to_string(n)}}});
    at_once(requests);
    EXPECT_EQ(s.ctx().units->hosts().size(), 4u);
    file_matches_program();
    s.ctx().background.join_all();
}

// Each unit's entry in the list says what that unit's /api/connection says, in the status
// line's words: connected, accepting but never answering, and nobody at the address.
TEST(Units, ListStateIsTheConnectionsOwn) {
    Venue venue(2);
    Stack& s = venue.stack();
    // Set before the unit is added, so its very first handshake already goes unanswered.
    auto faults = venue.sim(3).faults();
    faults.never_answer = true;
    venue.sim(3).set_faults(faults);
    for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.9"})
        EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", host}})["ok"], true) << host;

    const struct {
        const char* host;
        const char* phase;
        const char* words;
    } rows[] = {
        {"127.0.0.1", "connected", "connected"},
        {"127.0.0.2", "connected", "connected"},
        {"127.0.0.3", "not_answering", "not answering"},
        {"127.0.0.9", "unreachable", "not reachable"},
    };
    for (const auto& row : rows) {
        const std::string host = row.host;
        // Waits on the unit's own connection route, then reads the list once without waiting. The
        // two must agree as soon as the phase is reached.
        ASSERT_TRUE(eventually(
            [&] { return s.get_ok("/api/connection?unit=" + host)["state"] == row.phase; }, 30))
            << host;
        const auto entry = venue.unit_entry(host);
        EXPECT_EQ(entry["phase"], row.phase) << host;
        EXPECT_EQ(entry["state"], row.words) << host;
        EXPECT_EQ(entry["connected"], std::string(row.phase) == "connected") << host;
    }
}

// The further units are kept in the settings file beside its other members, and a new start
// lists them again: valid, distinct addresses only, the first unit left out.
TEST(Units, ListSurvivesARestart) {
    TempDir dir;
    write_file(
        dir / "config.json",
        R"({"unit_ip": "127.0.0.1", "more_units": ["127.0.0.3", "bad", "127.0.0.03", " 127.0.0.1", 7, "127.0.0.4"], "theme": "dark"})");
    auto address = std::make_shared<UnitAddress>("127.0.0.1", unused_port());
    auto dsp = std::make_unique<DSPConnection>(address, Timing::real().scaled(SCALE));
    auto load = [&] {
        std::unique_ptr<server::AppContext> ctx(
            new server::AppContext{*dsp, address, dir.path(), dir.path(), {}});
        ctx->units = std::make_shared<server::UnitRegistry>(dsp->timing(), address->port());
        server::load_units(*ctx, load_config(ctx->config_path()));
        return ctx;
    };
    auto ctx = load();
    EXPECT_EQ(ctx->units->hosts(), (std::vector<std::string>{"127.0.0.3", "127.0.0.4"}));

    EXPECT_EQ(server::api_units_add(*ctx, json{{"address", "127.0.0.2"}})["ok"], true);
    EXPECT_EQ(server::api_units_remove(*ctx, json{{"address", "127.0.0.03"}})["ok"], true);
    ctx->background.join_all();
    // Units listed before they had names get the lowest free ones; every unit keeps its own.
    EXPECT_EQ(
        read_text(dir / "config.json"),
        R"({"unit_ip": "127.0.0.1", "more_units": [{"ip": "127.0.0.4", "name": "Unit 3"}, {"ip": "127.0.0.2", "name": "Unit 4"}], "theme": "dark", "unit_name": "Unit 1"})");
    ctx.reset();
    ctx = load();
    EXPECT_EQ(ctx->units->hosts(), (std::vector<std::string>{"127.0.0.4", "127.0.0.2"}));
    EXPECT_EQ(ctx->units->find("127.0.0.2")->name(), "Unit 4");
}

// One reading of an address for the list, the settings file and the connection: a second
// spelling of a listed unit is refused, and a new one is kept and reached in canonical form
// (read as octal, "127.0.0.010" would have reached 127.0.0.8).
TEST(Units, OneAddressOneUnit) {
    Venue venue(1);
    Stack& s = venue.stack();
    sim::Options options;
    options.time_scale = SCALE;
    options.immediate_broadcast = true;
    options.host = "127.0.0.10";
    options.port = s.sim().port();
    sim::SimServer tenth(options);

    for (const char* spelling : {"0127.0.0.1", "127.0.0.001", " 127.0.0.01"})
        EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", spelling}})["error"],
                  server::LISTED_UNIT_MESSAGE)
            << spelling;
    EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.010"}})["address"],
              "127.0.0.10");
    EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["ok"], true);
    for (const char* spelling : {"127.0.0.0010", "127.000.0.2"}) {
        EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", spelling}})["error"],
                  server::LISTED_UNIT_MESSAGE)
            << spelling;
        EXPECT_EQ(s.post_ok("/api/unit_ip", json{{"ip", spelling}})["error"],
                  server::LISTED_UNIT_MESSAGE)
            << spelling;
    }
    EXPECT_TRUE(
        eventually([&] { return venue.unit_entry("127.0.0.10")["connected"] == true; }, 30));
    EXPECT_TRUE(tenth.client_connected());
    EXPECT_EQ(ojson::parse(read_text(s.dir() / "config.json"))[server::MORE_UNITS_KEY][0]["ip"],
              "127.0.0.10");

    // The first unit's address too: stored and reached as the list knows it.
    EXPECT_EQ(s.post_ok("/api/unit_ip", json{{"ip", "127.0.0.003"}})["ip"], "127.0.0.3");
    EXPECT_EQ(s.ctx().address->host(), "127.0.0.3");
    EXPECT_EQ(ojson::parse(read_text(s.dir() / "config.json"))["unit_ip"], "127.0.0.3");
    s.ctx().background.join_all();
}

// Every unit has a name: "Unit 1", "Unit 2", ... unless given one, editable, distinct, kept
// with its address, and in what the program says of the unit.
TEST(Units, NamesAreKeptEditedAndShown) {
    Venue venue(2);
    Stack& s = venue.stack();
    EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["name"], "Unit 2");
    EXPECT_EQ(s.post_ok("/api/units/add",
                        json{{"address", "127.0.0.3"}, {"name", " Stage left "}})["name"],
              "Stage left");

    const struct {
        const char* address;
        json name;
        const char* error;  // none: renamed
    } rows[] = {
        {"127.0.0.1", "FOH", nullptr},
        {"127.0.0.2", " Delay ring ", nullptr},
        {"127.0.0.2", "stage LEFT", "Another unit is named stage LEFT"},
        {"127.0.0.1", "", server::BAD_NAME_MESSAGE},
        {"127.0.0.1", "two\nlines", server::BAD_NAME_MESSAGE},
        {"127.0.0.1", std::string(41, 'x'), server::BAD_NAME_MESSAGE},
        {"127.0.0.1", 7, server::BAD_NAME_MESSAGE},
        {"127.0.0.9", "Nobody", server::UNLISTED_UNIT_MESSAGE},
        {"127.0.0.002", "Delay ring", nullptr},  // its own name again, any spelling
    };
    for (const auto& row : rows) {
        const auto answer =
            s.post_ok("/api/units/name", json{{"address", row.address}, {"name", row.name}});
        EXPECT_EQ(answer["ok"], row.error == nullptr) << row.address << " " << row.name;
        if (row.error) {
            EXPECT_EQ(answer["error"], row.error) << row.name;
        }
    }
    const auto list = s.get_ok("/api/units")["units"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["name"], "FOH");
    EXPECT_EQ(list[1]["name"], "Delay ring");
    EXPECT_EQ(list[2]["name"], "Stage left");
    EXPECT_EQ(
        read_text(s.dir() / "config.json"),
        R"({"unit_ip": "127.0.0.1", "unit_name": "FOH", "more_units": [{"ip": "127.0.0.2", "name": "Delay ring"}, {"ip": "127.0.0.3", "name": "Stage left"}]})");

    // A unit that is away is named in the refusal, and in the log lines of its threads.
    std::vector<std::string> lines;
    std::mutex mutex;
    log::set_sink([&](log::Level, std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    venue.sim(3).stop();
    ASSERT_TRUE(eventually([&] { return venue.unit_entry("127.0.0.3")["connected"] == false; }));
    const auto gain =
        s.post_ok("/api/gain", json{{"channel", 0}, {"db", -6}, {"unit", "127.0.0.3"}});
    EXPECT_EQ(gain["ok"], false);
    EXPECT_EQ(
        gain["error"].get<std::string>().rfind("Stage left (127.0.0.3) is not connected (", 0), 0u)
        << gain.dump();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("Stage left (127.0.0.3): Connection failed: ", 0) == 0;
        });
    }));
    s.post_ok("/api/gain", json{{"channel", 0}, {"db", -6}});
    log::set_sink({});
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("FOH (127.0.0.1): SENT  ", 0) == 0;
    })) << "a request's frame names the unit it went to";
}

// Leading zeros are dropped as decimal, so "010" becomes 10 and not 8. Text with too few parts or
// a part above 255 comes back as it was.
TEST(Units, AddressKeyJoinsSpellingsOfOneAddress) {
    EXPECT_EQ(server::address_key("010.0.0.007"), "10.0.0.7");
    EXPECT_EQ(server::address_key("10.0.0.7"), "10.0.0.7");
    EXPECT_EQ(server::address_key("10.0.0"), "10.0.0");
    EXPECT_EQ(server::address_key("10.0.0.300"), "10.0.0.300");
}

}  // namespace
}  // namespace d73::test

namespace d73::test {
namespace {

// What this computer knows is kept per unit by the program, whichever page asks, and the
// unit list tells when it moves.
TEST(Units, WhatThisComputerKnowsIsKeptPerUnit) {
    Venue venue(1);
    Stack& s = venue.stack();
    EXPECT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["ok"], true);
    const json pending = json::array({{{"kind", "gain"}, {"args", {0}}, {"value", -15}}});
    const auto before = venue.unit_entry("127.0.0.2")["known"];
    const auto set = s.post_ok(
        "/api/known", json{{"section", "pending"}, {"value", pending}, {"unit", "127.0.0.2"}});
    EXPECT_EQ(set["ok"], true);
    EXPECT_NE(set["version"], before);
    EXPECT_EQ(venue.unit_entry("127.0.0.2")["known"], set["version"]);

    const auto second = s.get_ok("/api/known?unit=127.0.0.02");
    EXPECT_EQ(second["address"], "127.0.0.2");
    EXPECT_EQ(second["known"], (ojson{{"pending", pending}}));
    EXPECT_EQ(s.get_ok("/api/known")["known"], ojson::object()) << "the first unit has its own";
    EXPECT_TRUE(std::filesystem::exists(s.dir() / "known" / "127.0.0.2.json"));

    EXPECT_EQ(s.post("/api/known", json{{"section", "../config"}, {"value", 1}})->status, 500);
    EXPECT_EQ(
        s.post_ok("/api/known",
                  json{{"section", "pending"}, {"value", nullptr}, {"unit", "127.0.0.2"}})["ok"],
        true);
    EXPECT_EQ(s.get_ok("/api/known?unit=127.0.0.2")["known"], ojson::object());
}

}  // namespace
}  // namespace d73::test
