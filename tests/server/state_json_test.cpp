// The session's records as the API answers them: keys in their order, defaults, and null
// for what rests on a value never read.

#include "server/state_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d73::server {
namespace {

TEST(LiveStateJson, DefaultsInKeyOrder) {
    auto j = to_json(default_state("127.0.0.2"));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"connected", "ip", "preset", "preset_names", "meters",
                                              "inputs", "outputs", "unread"}));
    EXPECT_EQ(j["ip"], "127.0.0.2");
    EXPECT_EQ(j["preset"], 1);
    EXPECT_TRUE(j["preset_names"].empty());
    EXPECT_EQ(j["meters"].dump(),
              R"({"inputs":[0.0,0.0,0.0,0.0],"outputs":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],)"
              R"("limactive":[0,0,0,0,0,0,0,0]})");
    EXPECT_EQ(j["inputs"][3].dump(),
              R"({"name":"IN 4","gain":0.0,"mute":false,"phase":false,"delay":0.0})");
    EXPECT_EQ(
        j["outputs"][7].dump(),
        R"({"name":"OUT 8","gain":0.0,"mute":false,"phase":false,"delay":0.0,"matrix":[0,0,0,0],)"
        R"("matrix_db":[0.0,0.0,0.0,0.0],"hp_on":false,"lp_on":false})");
}

TEST(LiveStateJson, MembersOnUnreadPlacesAreNull) {
    LiveState s = default_state("127.0.0.1");
    s.inputs[1].gain = -4.5;
    s.outputs[0].hp_on = true;
    s.unread = {"/inputs/1/gain", "/outputs/0/xover/hp", "/inputs/1/comp", "/outputs/9/gain"};
    const auto j = to_json(s);
    EXPECT_TRUE(j["inputs"][1]["gain"].is_null());
    EXPECT_EQ(j["inputs"][1]["delay"], 0.0) << "only the unread place";
    EXPECT_EQ(j["inputs"][0]["gain"], 0.0);
    EXPECT_TRUE(j["outputs"][0]["hp_on"].is_null());
    EXPECT_EQ(j["unread"].size(), 4u);
}

TEST(ConnectionJson, StatusInKeyOrder) {
    ConnectionStatus status;
    status.phase = LinkPhase::unreachable;
    status.done = 34;
    status.total = 69;
    status.error = "Connection refused";
    EXPECT_EQ(
        to_json(status).dump(),
        R"({"state":"unreachable","done":34,"total":69,"error":"Connection refused","unread_blocks":[],"unread":[]})");
}

}  // namespace
}  // namespace d73::server
