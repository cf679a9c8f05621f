#pragma once
// The page's shape of a whole preset (UiPreset) written into a preset file; the shape is
// made from the typed preset in prs/page_preset.hpp.

#include <nlohmann/json.hpp>

#include "prs/prs_writer.hpp"

namespace d73 {

// Patches `prs` from a UiPreset as the page sends it, through the setters only; its
// `preset_name`, when present, becomes the file's preset name. A missing
// required key fails with PrsError whose text is the key in single quotes. Numbers and
// switches are read by the rule of json_values.hpp; a value it refuses, like any value of the
// wrong kind, fails with the JSON library's type error. Entries beyond the file's 4 inputs,
// 8 outputs, 8/9 bands and 4 matrix entries are ignored.
void ui_to_prs(PrsFile& prs, const nlohmann::json& ui);

}  // namespace d73
