#pragma once
// Differences and their values as the API and the inspection tool write them.

#include <nlohmann/json.hpp>

#include "prs/compare.hpp"

namespace d73 {

// Null for nothing; numbers as numbers, names as text.
nlohmann::ordered_json shown_json(const Shown& value);

// {"what", <a_key>, <b_key>} and "units" ("dB", "Hz", "ms") where the values have one.
nlohmann::ordered_json difference_json(const Difference& d, const char* a_key = "a",
                                       const char* b_key = "b");

}  // namespace d73
