/*
 * Checks the parts of the OSC code that need no socket, server or unit. It follows the steps a
 * message takes: bytes are decoded, the unit's text is matched against the list, the rest of the
 * address becomes a plan, and the plan with the live preset gives the body of an API command.
 * Scene recalls have their own step from arguments to body. Most tests are tables in which a row
 * holds either the expected result or the exact text of the refusal. The last test holds the
 * written documentation against the addresses the code accepts.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "osc/message.hpp"
#include "osc/params.hpp"
#include "osc/scene_messages.hpp"
#include "osc/unit_names.hpp"

namespace d73::test {
namespace {

using osc::Message;
using osc::Value;

// Encodes and decodes, then compares whole messages, so a value that came back with another type
// would fail as well.
TEST(OscMessage, EveryArgumentTypeRoundTrips) {
    const Message cases[] = {
        {"/d73/1/in/1/gain", {}},
        {"/d73/1/in/1/gain", {-6.5f}},
        {"/a",
         {std::int64_t{7}, std::int64_t{1} << 40, 0.25, std::string("Vox"), true, false,
          osc::Nil{}}},
    };
    for (const auto& m : cases) {
        const auto back = osc::decode(osc::encode(m));
        ASSERT_TRUE(back) << m.path;
        EXPECT_EQ(*back, m);
    }
    // The encoder picks the integer's width by its value: 7 fits in 32 bits and becomes `i`, while
    // 1 << 40 does not and becomes `h`. Both decode to the same 64-bit type. True, false and nil
    // are told by their tags alone.
    EXPECT_EQ(osc::type_tags(cases[2]), "ihdsTFN");
}

TEST(OscMessage, BytesThatAreNoMessageAreRefused) {
    // This message takes 28 bytes: 20 for the padded address, 4 for the tags and 4 for the float.
    // Without the last 2 the float is incomplete, and the decoder must notice that instead of
    // reading past the end.
    const Bytes gain = osc::encode({"/d73/1/in/1/gain", {1.0f}});
    const std::vector<Bytes> cases = {
        {},
        Bytes(gain.begin(), gain.end() - 2),                // cut short
        Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0},        // a bundle
        Bytes{'/', 'a', 0, 0, ',', 'b', 0, 0, 0, 0, 0, 1},  // a blob
        Bytes{'x', 0, 0, 0, ',', 0, 0, 0},                  // no address
    };
    for (const auto& bytes : cases) EXPECT_FALSE(osc::decode(bytes)) << bytes.size();
}

// An accepted address gives the name of the member in the route's body and a JSON pointer to the
// same value in the live preset. The two names can differ, as `inverted` and `polarity` do.
TEST(OscParams, AddressesNameTheRouteAndTheirMembers) {
    struct Case {
        const char* path;
        const char* member;  // null: refused
        const char* value;   // the value's place in the live preset, or the refusal's text
    };
    // Addresses count from 1 and pointers from 0, so `out/8` becomes `/outputs/7`. The limits
    // depend on the side: band 9 exists on an output but not on an input. A number must be digits
    // to its end, so `01x` is refused.
    const Case cases[] = {
        {"in/1/gain", "db", "/inputs/0/gain"},
        {"out/8/mute", "muted", "/outputs/7/muted"},
        {"in/4/polarity", "inverted", "/inputs/3/polarity"},
        {"out/2/delay", "ms", "/outputs/1/delay"},
        {"in/2/eq/8/freq", "freq", "/inputs/1/eq/7/f"},
        {"out/1/eq/9/bypass", "bypass", "/outputs/0/eq/8/bypass"},
        {"in/1/gate/threshold", "threshold", "/inputs/0/gate/threshold"},
        {"in/1/comp/ratio", "ratio", "/inputs/0/comp/ratio"},
        {"out/3/hpf/freq", "freq", "/outputs/2/xover/hp/f"},
        {"out/3/lpf/type", "type", "/outputs/2/xover/lp/type"},
        {"out/4/limiter/release", "release", "/outputs/3/limiter/release"},
        {"out/5/mix/4", "db", "/outputs/4/matrix_db/3"},
        {"out/5/route/2", "mask", "/outputs/4/matrix/1"},
        {"in/5/gain", nullptr, "inputs are 1-4"},
        {"out/0/gain", nullptr, "outputs are 1-8"},
        {"in/1/eq/9/freq", nullptr, "input EQ bands are 1-8"},
        {"in/1/eq/1/colour", nullptr, "no parameter colour here"},
        {"out/1/gate/attack", nullptr, "no such address"},
        {"in/1/limiter/knee", nullptr, "no such address"},
        {"out/1/mix/5", nullptr, "inputs are 1-4"},
        {"in/1", nullptr, "no such address"},
        {"in/1/gain/extra", nullptr, "no such address"},
        {"in/01x/gain", nullptr, "inputs are 1-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const auto plan = osc::plan_of(c.path, error);
        if (!c.member) {
            EXPECT_FALSE(plan);
            EXPECT_EQ(error, c.value);
            continue;
        }
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(plan->member, c.member);
        EXPECT_EQ(plan->value, c.value);
    }
}

// A live preset of one input and one output, as /api/livestate gives it.
osc::ojson live() {
    // The null release stands for a value that was not read, and the tests below depend on it. The
    // matrix row has inputs 1 and 3 on, which is the mask 0b0101.
    return osc::ojson::parse(R"({"inputs": [{"gain": -3.0, "eq": [{"f": 100.0, "g": 2.0,
        "q": 1.5, "t": 1, "bypass": false}], "gate": {"threshold": -60.0, "attack": 1,
        "hold": 10, "release": null}}], "outputs": [{"matrix": [1, 0, 1, 0]}]})");
}

TEST(OscParams, ACommandTakesItsOtherMembersFromTheLivePreset) {
    std::string error;
    const auto eq = osc::plan_of("in/1/eq/1/freq", error);
    ASSERT_TRUE(eq);
    // The frequency comes from the message, the other band settings from the live preset, and
    // channel and band from the address, counted from 0.
    EXPECT_EQ(osc::body_of(*eq, live(), {}, 2000.0),
              osc::json::parse(R"({"channel": 0, "band": 0, "gain": 2.0, "freq": 2000.0,
                  "q": 1.5, "type": 1, "bypass": false})"));
    const auto route = osc::plan_of("out/1/route/2", error);
    ASSERT_TRUE(route);
    // Input 2 is bit 1: 0b0101 with it switched on is 0b0111. Switching off a bit that is already
    // clear leaves 0b0101.
    EXPECT_EQ(osc::body_of(*route, live(), {}, 1)["mask"], 0b0111);
    EXPECT_EQ(osc::body_of(*route, live(), {}, 0.0)["mask"], 0b0101);
    // The value the message brings goes to the route unread, for its checks.
    const auto gain = osc::plan_of("in/1/gain", error);
    EXPECT_EQ(osc::body_of(*gain, live(), {}, "loud")["db"], "loud");
}

TEST(OscParams, AValueNotReadIsNeverANumber) {
    std::string error;
    const auto gate = osc::plan_of("in/1/gate/threshold", error);
    const auto eq = osc::plan_of("in/1/eq/1/q", error);
    const auto gain = osc::plan_of("in/1/gain", error);
    // A neighbour that is unknown stops the command: it cannot be framed without it.
    EXPECT_THROW(osc::body_of(*gate, live(), {}, -50.0), osc::NotRead);
    // The third argument lists pointers to what was not read. An entry covers what lies below it,
    // so naming the band stops its Q as well.
    EXPECT_THROW(osc::body_of(*eq, live(), {"/inputs/0/eq/0"}, 1.0), osc::NotRead);
    EXPECT_THROW(osc::value_of(*eq, live(), {"/inputs/0/eq/0"}), osc::NotRead);
    // A value absent from the preset altogether is treated like one that was not read.
    EXPECT_THROW(osc::value_of(*gain, osc::ojson::object(), {}), osc::NotRead);
    // An unread band does not get in the way of the gain, which lies elsewhere in the preset.
    EXPECT_EQ(osc::value_of(*gain, live(), {"/inputs/0/eq/0"}), -3.0);
    // The unread value is the very one the message brings, and a gain needs no neighbours, so it
    // can be set without being known.
    EXPECT_NO_THROW(osc::body_of(*gain, live(), {"/inputs/0/gain"}, -6.0));
}

// The result holds either the unit's index in the list, counted from 0, or the text of the
// refusal.
TEST(OscUnits, ANumberAnAddressOrANameFindsOneUnitAndTextOfTwoIsRefused) {
    const std::vector<osc::ListedUnit> units = {{"Unit 1", "127.0.0.1"},
                                                {"Main L", "127.0.0.2"},
                                                {"2", "127.0.0.3"},
                                                {"Delay #1", "127.0.0.4"}};
    struct Case {
        const char* text;
        int unit;           // -1: refused
        const char* error;  // the refusal's text
    };
    // Numbers count from 1, so "4" is index 3 and "0" is nobody. Names match in any letter case
    // with other characters written as underscores: the space and the # of "Delay #1" give
    // `Delay__1`. A * is plain text and matches no group of names.
    const Case cases[] = {
        {"1", 0, ""},
        {"4", 3, ""},
        {"127.0.0.2", 1, ""},
        {"Unit 1", 0, ""},
        {"unit_1", 0, ""},
        {"Main_L", 1, ""},
        {"MAIN_L", 1, ""},
        {"Delay__1", 3, ""},
        {"3", 2, ""},  // the unit named "2" is the third
        {"2", -1,
         "2 names more than one unit: Main L (127.0.0.2) by its number, 2 (127.0.0.3) by its "
         "name; name it by its address"},
        {"5", -1, "no unit 5 in the list"},
        {"0", -1, "no unit 0 in the list"},
        {"Main", -1, "no unit Main in the list"},
        {"Main*", -1, "no unit Main* in the list"},
        {"", -1, "no unit  in the list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = osc::find_unit(c.text, units);
        if (c.unit < 0) {
            ASSERT_TRUE(std::holds_alternative<std::string>(found));
            EXPECT_EQ(std::get<std::string>(found), c.error);
        } else {
            // Should a unit be refused that ought to be found, the refusal's text is printed with
            // the failure.
            ASSERT_TRUE(std::holds_alternative<std::size_t>(found)) << std::get<std::string>(found);
            EXPECT_EQ(std::get<std::size_t>(found), static_cast<std::size_t>(c.unit));
        }
    }
    // Two names that become one address part are two units: neither is guessed.
    const auto twins = osc::find_unit("Main_L", {{"Main L", "127.0.0.1"}, {"Main_L", "127.0.0.2"}});
    ASSERT_TRUE(std::holds_alternative<std::string>(twins));
    EXPECT_NE(std::get<std::string>(twins).find("more than one unit"), std::string::npos);
}

// A string is taken as a name and a number as a place in the list, which is turned into the name
// there. The second scene is called "7" to keep the two apart: the number 2 finds it, and so does
// the string "7".
TEST(OscScenes, ANameOrANumberBecomesTheRecallsBody) {
    const auto scenes = osc::ojson::parse(R"({"scenes": [
        {"name": "Speech", "recalled": false, "modified": false},
        {"name": "7", "recalled": true, "modified": true}]})");
    struct Case {
        std::vector<Value> args;
        const char* body;   // null: refused
        const char* error;  // the refusal's text
    };
    // A float counts as a number if it is whole: 1.0 is scene 1, while 1.5 and NaN are refused.
    // The ramp's type is checked here but not its range, so -1 passes into the body for the route
    // to judge.
    const Case cases[] = {
        {{std::string("Speech")}, R"({"name": "Speech"})", ""},
        {{std::string("7")}, R"({"name": "7"})", ""},              // a string is always a name
        {{std::string("Nothing")}, R"({"name": "Nothing"})", ""},  // the route refuses it
        {{std::int64_t{2}}, R"({"name": "7"})", ""},
        {{1.0f}, R"({"name": "Speech"})", ""},
        {{std::int64_t{1}, 0.5f}, R"({"name": "Speech", "ramp_seconds": 0.5})", ""},
        {{std::int64_t{1}, std::int64_t{-1}}, R"({"name": "Speech", "ramp_seconds": -1.0})", ""},
        {{std::int64_t{3}}, nullptr, "scenes are 1-2"},
        {{std::int64_t{0}}, nullptr, "scenes are 1-2"},
        {{1.5f}, nullptr, "a scene's name or its number in the list"},
        {{std::numeric_limits<float>::quiet_NaN()},
         nullptr,
         "a scene's name or its number in the list"},
        {{true}, nullptr, "a scene's name or its number in the list"},
        {{osc::Nil{}}, nullptr, "a scene's name or its number in the list"},
        {{std::int64_t{1}, std::string("slow")}, nullptr, "the ramp is a number of seconds"},
        {{}, nullptr, "a scene's name or number, then a ramp in seconds if any"},
        {{std::int64_t{1}, 1.0f, 1.0f},
         nullptr,
         "a scene's name or number, then a ramp in seconds if any"},
    };
    for (const auto& c : cases) {
        // The tags are computed from a message, so the arguments are wrapped in one with a dummy
        // address.
        SCOPED_TRACE(osc::type_tags({"/", c.args}));
        if (!c.body) {
            try {
                osc::scene_recall_body(c.args, scenes);
                // Reached only when nothing was thrown, which means a bad value was accepted.
                ADD_FAILURE() << "taken";
            } catch (const osc::SceneValueRefused& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        EXPECT_EQ(osc::scene_recall_body(c.args, scenes), osc::json::parse(c.body));
    }
    const auto one = osc::ojson::parse(R"({"scenes": [{"name": "Speech"}]})");
    try {
        osc::scene_recall_body({std::int64_t{2}}, one);
        ADD_FAILURE() << "taken";
    } catch (const osc::SceneValueRefused& e) {
        // With a single scene the text changes, since a range of 1-1 would read oddly.
        EXPECT_STREQ(e.what(), "scene 1 is the only one");
    }
    const auto none = osc::ojson::parse(R"({"scenes": []})");
    // With an empty list there is no valid number, so even 1 is refused.
    EXPECT_THROW(osc::scene_recall_body({std::int64_t{1}}, none), osc::SceneValueRefused);

    EXPECT_EQ(osc::scene_names(scenes),
              (std::vector<Value>{std::string("Speech"), std::string("7")}));
    // The recalled scene's name, then its modified flag as the integer 1 or 0.
    EXPECT_EQ(osc::scene_recalled(scenes), (std::vector<Value>{std::string("7"), std::int64_t{1}}));
    // If no scene is marked as recalled there is no answer to give, and the result is empty rather
    // than a blank name.
    EXPECT_EQ(osc::scene_recalled(none), std::nullopt);
}
}  // namespace
}  // namespace d73::test

namespace d73::test {
namespace {

// Ties the documentation to the code: an example address must be accepted by `plan_of`, and its
// last word must appear in the document.
TEST(OscDocs, EveryKindOfAddressIsDocumentedAndPlanned) {
    std::ifstream in(std::filesystem::path(D73_SOURCE_DIR) / "docs/osc.md");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so a wrong path stops the test here with a
    // clear cause.
    ASSERT_FALSE(text.empty());
    for (const auto& path : osc::example_paths()) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_TRUE(osc::plan_of(path, error)) << error;
        // The table names each parameter by its last word.
        const std::string last = path.substr(path.rfind('/') + 1);
        // An address such as `out/5/mix/4` ends in an index, which has no word to look up.
        if (std::isdigit(static_cast<unsigned char>(last[0]))) continue;
        // The slash in front and the backtick behind pin the word to the end of an address in the
        // table, so the same word in running text does not count.
        EXPECT_NE(text.find("/" + last + "`"), std::string::npos) << last;
    }
}

}  // namespace
}  // namespace d73::test
