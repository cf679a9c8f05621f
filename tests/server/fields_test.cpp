#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/fields.hpp"
#include "server/route_members.hpp"

namespace d73::server {
namespace {

using json = nlohmann::json;

// What each value reads as is the rule's (tests/prs/json_values_test.cpp); a field adds its
// name to a refusal, and a switch given as text is the asker's fault (400), since "false"
// would otherwise switch the thing on.
TEST(ServerFields, RefusalsNameTheField) {
    const json body = json::parse(
        R"({"channel": "abc", "big": 1e300, "db": "1,5", "gain": null, "muted": "false",
            "on": "", "name": 5})");
    // Each read is held in a function so that it runs inside the try below. The gain and on rows
    // pass a default and are refused all the same: it stands in for an absent field, not for null
    // or an empty string.
    const struct {
        std::function<void()> read;
        const char* message;
        bool bad_request;
    } rows[] = {
        {[&] { int_field(body, "channel"); }, "field 'channel': not a whole number", false},
        {[&] { int_field(body, "big", 0); }, "field 'big': beyond the integer range", false},
        {[&] { num_field(body, "db"); }, "field 'db': not a decimal number", false},
        {[&] { num_field(body, "gain", 0); }, "field 'gain': not a number", false},
        {[&] { truth_field(body, "muted"); },
         "field 'muted': a string where true or false is expected", true},
        {[&] { truth_field(body, "on", false); },
         "field 'on': a string where true or false is expected", true},
        {[&] { text_field(body, "name"); }, "field 'name': not text", false},
    };
    for (const auto& r : rows) {
        try {
            r.read();
            ADD_FAILURE() << r.message << ": accepted";
        } catch (const BadRequest& e) {
            // Handlers are tried in order, so this one has to come before RouteError in case
            // BadRequest is a kind of it.
            EXPECT_TRUE(r.bad_request) << e.what();
            EXPECT_EQ(std::string(e.what()), r.message);
        } catch (const RouteError& e) {
            EXPECT_FALSE(r.bad_request) << e.what();
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    // Values other than strings count by their truthiness: 0 and null are false, 2.5 and a list
    // with one element are true.
    const json switches = json::parse(R"({"a": true, "b": 0, "c": 2.5, "d": null, "e": [1]})");
    EXPECT_EQ((std::vector<bool>{truth_field(switches, "a"), truth_field(switches, "b"),
                                 truth_field(switches, "c"), truth_field(switches, "d"),
                                 truth_field(switches, "e")}),
              (std::vector<bool>{true, false, true, false, true}));
}

TEST(ServerFields, FieldsWithDefaultsAndMissing) {
    const json body = json::parse(R"({"channel": 3, "name": "Kick", "on": 0, "n": 7})");
    EXPECT_EQ(int_field(body, "channel"), 3);
    EXPECT_EQ(int_field(body, "ratio", 15), 15);
    EXPECT_EQ(num_field(body, "knee", 0), 0.0);
    // The field is present, so its 0 wins over the default of true.
    EXPECT_FALSE(truth_field(body, "on", true));
    EXPECT_EQ(text_field(body, "name"), "Kick");
    EXPECT_EQ(text_field(body, "title", ""), "");
    EXPECT_THROW(text_field(body, "n"), RouteError);
    try {
        int_field(body, "band");
        FAIL();
    } catch (const RouteError& e) {
        EXPECT_EQ(std::string(e.what()), "missing field 'band'");
    }
    // A list has no named fields; this must surface as a RouteError, not as the JSON library's own
    // exception.
    EXPECT_THROW(int_field(json::parse("[1, 2]"), "channel"), RouteError);
}

// A member left out reads as its fallback, or as none where it may be absent; one given is
// converted as its field would be, and the first refused in the declared order is named.
TEST(ServerFields, MembersReadTheirFallbacksAndRefuseInOrder) {
    const Members members = {{"apply", As::switch_, 0.0},
                             {"on", As::switch_, 1.0},
                             {"limit", As::integer, 200.0},
                             {"since", As::integer_or_none},
                             {"knee", As::number, 3.0}};
    const Args absent = convert(json::object(), members);
    EXPECT_FALSE(absent.truth("apply"));
    EXPECT_TRUE(absent.truth("on"));
    EXPECT_EQ(absent.integer("limit"), 200);
    EXPECT_FALSE(absent.maybe_integer("since"));
    EXPECT_EQ(absent.number("knee"), 3.0);

    const Args given = convert(
        json{{"apply", 1}, {"on", false}, {"limit", "7"}, {"since", 0}, {"knee", -1.5}}, members);
    EXPECT_TRUE(given.truth("apply"));
    EXPECT_FALSE(given.truth("on"));
    EXPECT_EQ(given.integer("limit"), 7);
    EXPECT_EQ(given.maybe_integer("since"), 0);
    EXPECT_EQ(given.number("knee"), -1.5);

    // Present but null is refused, not taken for absent.
    EXPECT_THROW(convert(json{{"since", nullptr}}, members), RouteError);
    try {
        convert(json{{"since", "soon"}, {"limit", "many"}}, members);
        ADD_FAILURE() << "accepted";
    } catch (const RouteError& e) {
        EXPECT_EQ(std::string(e.what()), "field 'limit': not a whole number");
    }
}

}  // namespace
}  // namespace d73::server
