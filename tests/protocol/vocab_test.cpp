/*
 * Checks the lookup tables that turn raw numbers into names and back, by size, by chosen entries
 * and by walking them whole. The forward maps are keyed by raw value, and the reverse maps must
 * undo them exactly.
 */
#include "protocol/vocab.hpp"

#include <gtest/gtest.h>

namespace d73 {
namespace {

TEST(NameTables, SpotEntries) {
    EXPECT_EQ(EQ_TYPE_NAMES.size(), 9u);
    EXPECT_EQ(EQ_TYPE_NAMES.at(0), "Peak");
    EXPECT_EQ(EQ_TYPE_NAMES.at(8), "Allpass2");
    ASSERT_EQ(XOVER_SLOPE_LIST.size(), 20u);
    EXPECT_EQ(XOVER_SLOPE_NAMES.size(), 21u);
    EXPECT_EQ(XOVER_SLOPE_NAMES.at(0), "off");
    EXPECT_EQ(XOVER_SLOPE_NAMES.at(10), "LR-24");
    EXPECT_EQ(XOVER_SLOPE_NAMES.at(20), "LR-48");
    // The map has "off" at 0, so the list sits one lower: raw 10 is list element 9, "LR-24".
    for (int b = 1; b <= 20; ++b) EXPECT_EQ(XOVER_SLOPE_NAMES.at(b), XOVER_SLOPE_LIST[b - 1]);
    EXPECT_EQ(COMP_TYPE_NAMES.size(), 10u);
    EXPECT_EQ(COMP_TYPE_NAMES.at(9), "10");
    EXPECT_EQ(COMP_RATIO_NAMES.size(), 16u);
    EXPECT_EQ(COMP_RATIO_NAMES.at(9), "1:4");
    EXPECT_EQ(COMP_RATIO_NAMES.at(15), "Limit");
    EXPECT_EQ(COMP_RATIO_NAMES.at(COMP_RATIO_LIMIT), "Limit");
}

TEST(NameTables, ReverseLookUpsInvertTheirTables) {
    const struct {
        const char* what;
        const std::map<std::string, int>& reverse;
        const std::map<int, std::string>& forward;
    } cases[] = {
        {"EQ_TYPE_INDEX", EQ_TYPE_INDEX, EQ_TYPE_NAMES},
        {"COMP_RATIO_INDEX", COMP_RATIO_INDEX, COMP_RATIO_NAMES},
        {"XOVER_SLOPE_INDEX", XOVER_SLOPE_INDEX, XOVER_SLOPE_NAMES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Equal sizes matter as well as the lookups: they rule out extra names in the reverse map,
        // and two raw values sharing one name would leave it smaller.
        ASSERT_EQ(c.reverse.size(), c.forward.size());
        for (const auto& [raw, name] : c.forward) EXPECT_EQ(c.reverse.at(name), raw);
    }
    EXPECT_EQ(XOVER_SLOPE_INDEX.at("off"), 0);
    EXPECT_EQ(COMP_RATIO_INDEX.count("1:7"), 0u);
}

TEST(NameTables, SineFrequenciesRiseFrom20HzTo20kHz) {
    ASSERT_EQ(SINE_FREQS_HZ.size(), 31u);
    EXPECT_EQ(SINE_FREQS_HZ.front(), 20);
    EXPECT_EQ(SINE_FREQS_HZ[17], 1000);
    EXPECT_EQ(SINE_FREQS_HZ.back(), 20000);
    // Strictly less, so a repeated frequency fails too.
    for (std::size_t i = 1; i < SINE_FREQS_HZ.size(); ++i) {
        EXPECT_LT(SINE_FREQS_HZ[i - 1], SINE_FREQS_HZ[i]);
    }
}

}  // namespace
}  // namespace d73
