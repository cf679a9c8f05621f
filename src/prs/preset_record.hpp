#pragma once
// The reader's JSON record of a preset file (PresetRecord): nlohmann::ordered_json with fixed
// keys in a fixed order, values in dB, Hz and ms beside a few raw values. What prs_parser
// --json prints.

#include <nlohmann/json.hpp>

#include "prs/prs_parser.hpp"

namespace d73 {

nlohmann::ordered_json preset_record(const PresetFile& file);

}  // namespace d73
