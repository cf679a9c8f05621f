// Rules the page keeps its own copy of, checked here against the program's encoders, the
// mirror of the unit's memory and the preset reader's limiter rule. The tables of cases in
// tests/cases/ are shared with the page's tests (tests/page/): a rule changed on one side
// fails the other side's test.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/commands.hpp"
#include "protocol/encodings.hpp"
#include "prs/fields.hpp"
#include "prs/layout.hpp"
#include "session/frame_effect.hpp"

namespace d73 {
namespace {

using nlohmann::json;

json _cases(const std::string& name) {
    std::ifstream in(std::string(D73_SOURCE_DIR) + "/tests/cases/" + name + ".json");
    json doc = json::parse(in, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << name << ".json does not read as JSON";
    return doc;
}

// What the unit holds of a value the page sent, as the program reads it back: the wire
// encoder of the command, the 16-bit field, the preset reader's decoder.
const std::map<std::string, std::function<double(double)>> UNIT_HOLDS = {
    {"gain", [](double v) { return gain_raw_to_db(gain_db_to_wire(v)); }},
    {"delay",
     [](double v) {
         return delay_samples_to_ms(delay_ms_to_samples(v) & 0xFFFF, PRESET_DELAY_DECIMALS);
     }},
    {"eq_gain", [](double v) { return eq_gain_raw_to_db(eq_gain_db_to_wire(v)); }},
    {"freq", [](double v) { return freq_raw_to_hz(freq_hz_to_wire(v)); }},
    {"q", [](double v) { return q_raw_to_q(q_to_wire(v)); }},
    {"threshold", [](double v) { return threshold_raw_to_db(threshold_db_to_wire(v)); }},
    {"time", [](double v) { return static_cast<double>(time_raw_to_ms(time_ms_to_wire(v))); }},
};

TEST(PageRules, TheUnitHoldsWhatTheTableSaysOfEachValueThePageSends) {
    const json table = _cases("value_steps");
    for (const auto& [kind, holds] : UNIT_HOLDS) {
        ASSERT_TRUE(table.contains(kind)) << kind;
        for (const json& row : table[kind]) {
            const double sent = row["page"];
            EXPECT_EQ(holds(sent), row["unit"].get<double>())
                << kind << ": the page sends " << sent << " for " << row["in"].dump();
        }
    }
}

TEST(PageRules, ALimiterIsOffFromItsRawThresholdAsThePageSummarisesIt) {
    const json table = _cases("limiter_off");  // kept: the loop walks a part of it
    for (const json& row : table["cases"]) {
        const double sent = row["page"];
        const long long raw = threshold_db_to_wire(sent);
        const bool active = raw < LIM_OFF_THRESH_RAW;
        EXPECT_EQ(active, !row["lim"].is_null()) << "threshold " << sent;
        if (active) {
            EXPECT_EQ(threshold_raw_to_db(raw), row["lim"].get<double>()) << "threshold " << sent;
        }
    }
}

// The channels whose gain an edit of `ch` changed in the mirror of the unit's memory.
std::vector<int> _reached(const std::vector<int>& masks, int base, int ch) {
    StateImage image{};
    const Field& link = base == 0 ? field::IN_LINK : field::OUT_LINK;
    const Field& gain = base == 0 ? field::IN_GAIN : field::OUT_GAIN;
    for (std::size_t p = 0; p < masks.size(); ++p) {
        image[link.of(p)] = static_cast<std::uint8_t>(masks[p] & 0xFF);
        image[link.of(p) + 1] = static_cast<std::uint8_t>(masks[p] >> 8);
    }
    const StateImage before = image;
    EXPECT_TRUE(apply_frame(image, frames::set_gain(ch, -13.0)));
    std::vector<int> reached;
    for (std::size_t p = 0; p < masks.size(); ++p)
        if (image[gain.of(p)] != before[gain.of(p)]) reached.push_back(static_cast<int>(p));
    return reached;
}

TEST(PageRules, AnEditReachesTheLinkGroupThePageMirrorsItTo) {
    const json table = _cases("link_groups");  // kept: the loop walks a part of it
    for (const json& row : table["cases"]) {
        const int base = row["block"] == 0 ? 0 : 4;
        const auto masks = row["masks"].get<std::vector<int>>();
        for (std::size_t p = 0; p < masks.size(); ++p)
            EXPECT_EQ(_reached(masks, base, base + static_cast<int>(p)),
                      row["members"][p].get<std::vector<int>>())
                << row["what"].get<std::string>() << ", position " << p;
    }
}

}  // namespace
}  // namespace d73
