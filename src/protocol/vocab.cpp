/*
 * Holds the lookup tables that tie raw numbers to display names, plus the inverse maps built from
 * them. The derived tables are computed during static initialization, which runs from top to
 * bottom within this source, so a table must stay below the one it is built from.
 */
#include "protocol/vocab.hpp"

namespace d73 {
namespace {

// Should two raw numbers share a name, emplace keeps the first, which is the lower number because
// the map iterates in ascending order.
std::map<std::string, int> _reverse(const std::map<int, std::string>& table) {
    std::map<std::string, int> out;
    for (const auto& [raw, name] : table) out.emplace(name, raw);
    return out;
}

// Raw 0 is taken by "off", so list position i becomes raw i + 1: "BW-6" is 1 and "LR-48" is 20.
std::map<int, std::string> _slope_names(const std::vector<std::string>& list) {
    std::map<int, std::string> out{{0, "off"}};
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace(static_cast<int>(i) + 1, list[i]);
    return out;
}

}  // namespace

const std::map<int, std::string> EQ_TYPE_NAMES = {
    {0, "Peak"}, {1, "Lo-shelf"}, {2, "Hi-shelf"}, {3, "LP-6"},     {4, "LP-12"},
    {5, "HP-6"}, {6, "HP-12"},    {7, "Allpass1"}, {8, "Allpass2"},
};

// Position carries meaning: slope_name_to_list_index returns it and falls back to 9, which must
// remain "LR-24". Inserting an entry shifts the numbers of those after it.
const std::vector<std::string> XOVER_SLOPE_LIST = {
    "BW-6",  "BL-6",  "BW-12", "BL-12", "LR-12", "BW-18", "BL-18", "BW-24", "BL-24", "LR-24",
    "BW-30", "BL-30", "BW-36", "BL-36", "LR-36", "BW-42", "BL-42", "BW-48", "BL-48", "LR-48",
};

const std::map<int, std::string> XOVER_SLOPE_NAMES = _slope_names(XOVER_SLOPE_LIST);

const std::map<int, std::string> COMP_TYPE_NAMES = {
    {0, "Bypass"}, {1, "LC-6"}, {2, "LC-12"}, {3, "HC-6"}, {4, "HC-12"},
    {5, "1.0"},    {6, "2.0"},  {7, "3.0"},   {8, "5.0"},  {9, "10"},
};

const std::vector<std::string> GEN_SOURCE_NAMES = {"Analogue inputs", "Pink noise", "White noise",
                                                   "Sine"};

const std::map<int, std::string> COMP_RATIO_NAMES = {
    {0, "1:1"},   {1, "1:1.1"}, {2, "1:1.3"}, {3, "1:1.5"},  {4, "1:1.7"}, {5, "1:2"},
    {6, "1:2.5"}, {7, "1:3"},   {8, "1:3.5"}, {9, "1:4"},    {10, "1:5"},  {11, "1:6"},
    {12, "1:8"},  {13, "1:10"}, {14, "1:20"}, {15, "Limit"},
};

const std::map<std::string, int> EQ_TYPE_INDEX = _reverse(EQ_TYPE_NAMES);
const std::map<std::string, int> COMP_RATIO_INDEX = _reverse(COMP_RATIO_NAMES);
// These are raw numbers, one above the list positions: "LR-24" gives 10 here but 9 from
// slope_name_to_list_index.
const std::map<std::string, int> XOVER_SLOPE_INDEX = _reverse(XOVER_SLOPE_NAMES);

const std::vector<double> SINE_FREQS_HZ = {
    20,   25,   31.5, 40,   50,   63,    80,    100,   125,   160,  200,
    250,  315,  400,  500,  630,  800,   1000,  1250,  1600,  2000, 2500,
    3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000,
};

}  // namespace d73
