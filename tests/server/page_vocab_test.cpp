// The page keeps its own copies of the unit's name lists, the generator's sine frequencies
// and the meter scale, in its vocabulary module. They must say what the program says, or a
// menu entry would send another value than it names.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"
#include "session/meters.hpp"

namespace d73 {
namespace {

using nlohmann::json;

std::string _page() {
    std::ifstream in(std::string(D73_SOURCE_DIR) + "/resources/page/src/rules/vocab.js",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The literal of `export const NAME = ...;` in the module, read as JSON (quotes swapped,
// Infinity as null).
json _page_constant(const std::string& page, const std::string& name) {
    const std::regex decl("\\nexport const " + name + " = ([^;]*);");
    std::smatch m;
    if (!std::regex_search(page, m, decl)) return json();
    std::string text = m[1];
    for (char& c : text)
        if (c == '\'') c = '"';
    text = std::regex_replace(text, std::regex("\\bInfinity\\b"), "null");
    return json::parse(text, nullptr, false);
}

std::vector<std::string> _names(const std::map<int, std::string>& table) {
    std::vector<std::string> out;
    for (const auto& [raw, name] : table) {
        EXPECT_EQ(raw, static_cast<int>(out.size())) << "tables run from 0 without gaps";
        out.push_back(name);
    }
    return out;
}

TEST(PageVocabulary, EqualsTheProgramsTables) {
    const std::string page = _page();
    ASSERT_FALSE(page.empty());

    std::vector<std::vector<double>> ladder;
    for (const auto& [db, pct] : METER_LADDER) ladder.push_back({db, pct});

    const struct {
        const char* constant;
        json expected;
    } rows[] = {
        {"EQ_TYPES", _names(EQ_TYPE_NAMES)},
        {"XOVER_SLOPES", XOVER_SLOPE_LIST},
        {"COMP_TYPES", _names(COMP_TYPE_NAMES)},
        {"RATIOS", _names(COMP_RATIO_NAMES)},
        {"SINE_FREQS", SINE_FREQS_HZ},
        {"GEN_SOURCES", GEN_SOURCE_NAMES},
        {"METER_LADDER", ladder},
        {"FS", SAMPLE_RATE_K * 1000},
    };
    for (const auto& row : rows) {
        const json shown = _page_constant(page, row.constant);
        ASSERT_FALSE(shown.is_null() || shown.is_discarded())
            << row.constant << " not found in the page";
        EXPECT_EQ(shown, row.expected) << row.constant;
    }
}

// The page draws compressor curves from RATIO_VALUES, so each must be the ratio its name says.
TEST(PageVocabulary, RatioValuesFollowTheirNames) {
    const std::string page = _page();
    const json names = _page_constant(page, "RATIOS");
    const json values = _page_constant(page, "RATIO_VALUES");
    ASSERT_TRUE(names.is_array());
    ASSERT_EQ(values.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = names[i];
        if (name == "Limit") {
            EXPECT_TRUE(values[i].is_null()) << "Limit is drawn as an infinite ratio";
            continue;
        }
        ASSERT_EQ(name.rfind("1:", 0), 0u) << name;
        EXPECT_DOUBLE_EQ(values[i].get<double>(), std::stod(name.substr(2))) << name;
    }
}

}  // namespace
}  // namespace d73
