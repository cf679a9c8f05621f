#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "server/fields.hpp"

namespace d73::server {
namespace {

using json = nlohmann::json;

TEST(ServerFields, IntegerConversions) {
    const struct {
        const char* value;
        long long want;
    } rows[] = {
        {"2.9", 2},
        {"-0.5", 0},
        {"-2.9", -2},
        {"true", 1},
        {"false", 0},
        {"\"12\"", 12},
        {"\" -7 \"", -7},
        {"\"+3\"", 3},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"\"-9223372036854775808\"", std::numeric_limits<long long>::min()},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"9.2233720368547748e18", 9223372036854774784LL},  // the largest double below 2^63
    };
    for (const auto& r : rows) EXPECT_EQ(to_integer(json::parse(r.value), "x"), r.want) << r.value;
}

TEST(ServerFields, IntegerRefusals) {
    const char* rows[] = {
        "null",
        "[]",
        "{}",
        "[1]",
        "\"\"",
        "\"1.5\"",
        "\"nan\"",
        "\"inf\"",
        "\"0x10\"",
        "\"1e3\"",
        "1e300",
        "-1e19",
        "9223372036854775808",
        "\"9223372036854775808\"",
        "\"- 1\"",
        // Past the range's edges: the texts read as doubles of magnitude 2^63.
        "-9223372036854775809",
        "-9223372036854775810",
        "-9.223372036854775808e18",
        "9223372036854775807.0",
        "\"-9223372036854775809\"",
    };
    for (const char* r : rows) EXPECT_THROW(to_integer(json::parse(r), "channel"), RouteError) << r;
    try {
        to_integer(json::parse("\"abc\""), "channel");
        FAIL();
    } catch (const RouteError& e) {
        EXPECT_NE(std::string(e.what()).find("channel"), std::string::npos);
    }
}

TEST(ServerFields, NumberConversions) {
    const struct {
        const char* value;
        double want;
    } rows[] = {
        {"-6", -6.0},         {"2.5", 2.5},          {"true", 1.0},   {"false", 0.0},
        {"\"-3.25\"", -3.25}, {"\" 1e3 \"", 1000.0}, {"\".5\"", 0.5}, {"\"7.\"", 7.0},
        {"\"+2\"", 2.0},      {"1e300", 1e300},
    };
    for (const auto& r : rows) EXPECT_EQ(to_number(json::parse(r.value), "x"), r.want) << r.value;
    const char* refused[] = {
        "null",          "[]",        "{}",      "\"\"",    "\"nan\"", "\"inf\"",
        "\"-Infinity\"", "\"1e999\"", "\"1,5\"", "\"abc\"", "\".\""};
    for (const char* r : refused) EXPECT_THROW(to_number(json::parse(r), "db"), RouteError) << r;
}

TEST(ServerFields, TruthValues) {
    const struct {
        const char* value;
        bool want;
    } rows[] = {
        {"0", false},        {"0.0", false},  {"-0.0", false},     {"2", true},
        {"0.1", true},       {"\"\"", false}, {"\"false\"", true}, {"\"0\"", true},
        {"null", false},     {"[]", false},   {"{}", false},       {"[0]", true},
        {"{\"a\":0}", true}, {"true", true},  {"false", false},
    };
    for (const auto& r : rows) EXPECT_EQ(to_truth(json::parse(r.value)), r.want) << r.value;
}

// A request's switch keeps that rule for booleans, numbers and null, but "false" as text
// would mute a channel: every string is refused.
TEST(ServerFields, SwitchesRefuseText) {
    for (const char* v : {"true", "false", "0", "2.5", "null"})
        EXPECT_EQ(to_switch(json::parse(v), "muted"), to_truth(json::parse(v))) << v;
    for (const char* v : {"\"false\"", "\"true\"", "\"\"", "\"0\""})
        EXPECT_THROW(to_switch(json::parse(v), "muted"), BadRequest) << v;
    EXPECT_THROW(truth_field(json::parse(R"({"on": "off"})"), "on", false), BadRequest);
}

TEST(ServerFields, FieldsWithDefaultsAndMissing) {
    const json body = json::parse(R"({"channel": 3, "name": "Kick", "on": 0, "n": 7})");
    EXPECT_EQ(int_field(body, "channel"), 3);
    EXPECT_EQ(int_field(body, "ratio", 15), 15);
    EXPECT_EQ(num_field(body, "knee", 0), 0.0);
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
    EXPECT_THROW(int_field(json::parse("[1, 2]"), "channel"), RouteError);
}

}  // namespace
}  // namespace d73::server
