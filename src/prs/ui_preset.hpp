#pragma once
// The page's shape of a whole preset (UiPreset): short keys, list indices instead of names.

#include <nlohmann/json.hpp>

#include "prs/prs_writer.hpp"

namespace d73 {

// PresetRecord -> UiPreset. A missing source key that has no default fails
// (nlohmann::json::out_of_range).
nlohmann::ordered_json prs_to_ui(const nlohmann::ordered_json& record);

// The page's band objects ({f, g, q, t, bypass}) of one channel's `eq_bands`.
nlohmann::ordered_json eq_ui(const nlohmann::ordered_json& eq_bands);

// Patches `prs` from a UiPreset as the page sends it, through the setters only; its
// `preset_name`, when present, becomes the file's preset name. A missing
// required key fails with PrsError whose text is the key in single quotes. Numbers and
// switches are read by the rule of json_values.hpp; a value it refuses, like any value of the
// wrong kind, fails with the JSON library's type error. Entries beyond the file's 4 inputs,
// 8 outputs, 8/9 bands and 4 matrix entries are ignored.
void ui_to_prs(PrsFile& prs, const nlohmann::json& ui);

}  // namespace d73
