// The one rule for what a JSON value counts as: each value read as a truth value, a number
// and a whole number, or refused.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "prs/json_values.hpp"

namespace d73 {
namespace {

using nlohmann::json;

// Sends each JSON value through to_truth, to_number and to_integer and compares the outcome with a
// table. An empty optional in a row stands for a refusal, which the readers report by throwing
// ValueRefused. A second test pins the exact text of those exceptions.
constexpr auto REFUSED = std::nullopt;
constexpr long long MAX = std::numeric_limits<long long>::max();
constexpr long long MIN = std::numeric_limits<long long>::min();

// One value with the result wanted from each reader. In truth, false means that the value reads as
// false, while REFUSED means that reading it must throw.
struct Row {
    json value;
    std::optional<bool> truth;
    std::optional<double> number;
    std::optional<long long> integer;
};

// Parsing from text lets the library choose the number type: unsigned or signed 64-bit for
// integers that fit, double for the rest. The cases at the range edges depend on that choice.
json j(const char* text) {
    return json::parse(text);
}

// Checks one reader against one column. An unexpected refusal is caught and reported as a failure,
// so the remaining rows still run. Numbers are compared exactly, with no tolerance.
template <typename T, typename Read>
void expect_reading(const Row& r, const std::optional<T>& want, Read read, const char* as) {
    if (want) {
        try {
            EXPECT_EQ(read(r.value), *want) << as;
        } catch (const ValueRefused& e) {
            ADD_FAILURE() << as << " refused: " << e.what();
        }
    } else {
        EXPECT_THROW(read(r.value), ValueRefused) << as;
    }
}

TEST(JsonValues, EachValueAsTruthNumberAndInteger) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // MAX as a number is 9223372036854775808.0, the nearest double, yet its integer reading is
    // exact, so integers must not pass through a double. Written with ".0" it is already rounded
    // to 2^63 and is refused. The text -9223372036854775809 becomes the double -2^63, which equals
    // MIN but is refused too, since a double there cannot show what was rounded away.
    // 9223372036854774784 is the largest double below 2^63. Strings are stricter than numbers: 2.9
    // reads as the integer 2, but "1.5" and "7." are refused as integers.
    const Row rows[] = {
        // booleans and null
        {j("true"), true, 1.0, 1},
        {j("false"), false, 0.0, 0},
        {j("null"), false, REFUSED, REFUSED},
        // numbers: 0 is false; a whole number is the part before the point
        {j("0"), false, 0.0, 0},
        {j("-0.0"), false, -0.0, 0},
        {j("2"), true, 2.0, 2},
        {j("0.1"), true, 0.1, 0},
        {j("2.9"), true, 2.9, 2},
        {j("-0.5"), true, -0.5, 0},
        {j("-2.9"), true, -2.9, -2},
        // the edges of the 64-bit range, and beyond them
        {j("9223372036854775807"), true, 9223372036854775808.0, MAX},
        {j("-9223372036854775808"), true, -9223372036854775808.0, MIN},
        {j("9.2233720368547748e18"), true, 9.2233720368547748e18, 9223372036854774784LL},
        {j("9223372036854775808"), true, 9223372036854775808.0, REFUSED},
        {j("18446744073709551615"), true, 18446744073709551616.0, REFUSED},
        {j("9223372036854775807.0"), true, 9223372036854775808.0, REFUSED},
        {j("-9223372036854775809"), true, -9223372036854775808.0, REFUSED},
        {j("-1e19"), true, -1e19, REFUSED},
        {j("1e300"), true, 1e300, REFUSED},
        // not finite: no JSON text holds these, a value built in code may
        {json(nan), true, REFUSED, REFUSED},
        {json(inf), true, REFUSED, REFUSED},
        {json(-inf), true, REFUSED, REFUSED},
        // strings: never a truth value ("false" would be true); numbers when decimal
        {j(R"("")"), REFUSED, REFUSED, REFUSED},
        {j(R"("false")"), REFUSED, REFUSED, REFUSED},
        {j(R"("true")"), REFUSED, REFUSED, REFUSED},
        {j(R"("0")"), REFUSED, 0.0, 0},
        {j(R"("12")"), REFUSED, 12.0, 12},
        {j(R"(" -7 ")"), REFUSED, -7.0, -7},
        {j(R"("+3")"), REFUSED, 3.0, 3},
        {j(R"("1.5")"), REFUSED, 1.5, REFUSED},
        {j(R"(" 1e3 ")"), REFUSED, 1000.0, REFUSED},
        {j(R"(".5")"), REFUSED, 0.5, REFUSED},
        {j(R"("7.")"), REFUSED, 7.0, REFUSED},
        {j(R"("-9223372036854775808")"), REFUSED, -9223372036854775808.0, MIN},
        {j(R"("9223372036854775808")"), REFUSED, 9223372036854775808.0, REFUSED},
        {j(R"("-9223372036854775809")"), REFUSED, -9223372036854775808.0, REFUSED},
        {j(R"("1e999")"), REFUSED, REFUSED, REFUSED},
        {j(R"("nan")"), REFUSED, REFUSED, REFUSED},
        {j(R"("inf")"), REFUSED, REFUSED, REFUSED},
        {j(R"("-Infinity")"), REFUSED, REFUSED, REFUSED},
        {j(R"("0x10")"), REFUSED, REFUSED, REFUSED},
        {j(R"("1,5")"), REFUSED, REFUSED, REFUSED},
        {j(R"("- 1")"), REFUSED, REFUSED, REFUSED},
        {j(R"(".")"), REFUSED, REFUSED, REFUSED},
        {j(R"("abc")"), REFUSED, REFUSED, REFUSED},
        // lists and objects: true when not empty, never numbers
        {j("[]"), false, REFUSED, REFUSED},
        {j("{}"), false, REFUSED, REFUSED},
        {j("[0]"), true, REFUSED, REFUSED},
        {j(R"({"a": 0})"), true, REFUSED, REFUSED},
    };
    for (const Row& r : rows) {
        // dump() writes NaN and the infinities as null, so a failure in one of those three rows is
        // traced as "null".
        SCOPED_TRACE(r.value.dump());
        expect_reading(r, r.truth, to_truth, "truth");
        expect_reading(r, r.number, to_number, "number");
        expect_reading(r, r.integer, to_integer, "integer");
    }
}

// The words of a refusal follow a field's name in the answers of the API.
TEST(JsonValues, RefusalsSayWhy) {
    using Read = std::function<void(const json&)>;
    // The wrappers drop the results, which gives the three readers one common type for the table.
    // They are named objects because the rows only refer to them.
    const Read truth = [](const json& v) { to_truth(v); };
    const Read number = [](const json& v) { to_number(v); };
    const Read integer = [](const json& v) { to_integer(v); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        json value;
        // A reference, so it must be bound to one of the named functions above and not to a
        // temporary.
        const Read& read;
        const char* why;
    } rows[] = {
        {j(R"("false")"), truth, "a string where true or false is expected"},
        {j(R"("1,5")"), number, "not a decimal number"},
        {j(R"("1e999")"), number, "not a finite number"},
        {json(nan), number, "not a finite number"},
        {j("[]"), number, "not a number"},
        {j(R"("abc")"), integer, "not a whole number"},
        {j(R"("99999999999999999999")"), integer, "beyond the integer range"},
        {j("1e300"), integer, "beyond the integer range"},
        {json(nan), integer, "not a whole number in range"},
        {j("null"), integer, "not a number"},
    };
    for (const auto& r : rows) {
        try {
            r.read(r.value);
            // Reached only when the reader returned instead of throwing.
            ADD_FAILURE() << r.value.dump() << " accepted";
        } catch (const ValueRefused& e) {
            EXPECT_EQ(std::string(e.what()), r.why) << r.value.dump();
        }
    }
}

}  // namespace
}  // namespace d73
