#pragma once
// The page's shape of a whole preset (UiPreset) read into the typed preset, and so into a
// preset file; the shape is made from the typed preset in prs/page_preset.hpp.

#include <nlohmann/json.hpp>

#include "prs/prs_writer.hpp"

namespace d73 {

// Reads a UiPreset as the page sends it into `preset`, every value encoded as a file holds
// it (clamped, rounded and cut as the writer's setters do). What the page does not write
// stays as `preset` holds it: mix levels, `lim`, and a `gate`, `comp` or `limiter` that is
// absent or empty. A missing required key fails with PrsError whose text is the key in single
// quotes; numbers and switches are read by the rule of json_values.hpp, and a value it
// refuses, like any value of the wrong kind, fails with the JSON library's type error; a
// value no byte holds fails with PrsError. On a failure `preset` keeps what was read before
// it. Entries beyond the file's 4 inputs, 8 outputs, 8/9 bands and 4 matrix entries are
// ignored.
void read_ui_into(Preset& preset, const nlohmann::json& ui);
Preset preset_from_ui(const nlohmann::json& ui, Preset base);

// Patches `prs` from a UiPreset: the template's preset with the page's values read over it.
// `preset_name`, when present, becomes the file's preset name. A failure leaves in `prs`
// what was read before it.
void ui_to_prs(PrsFile& prs, const nlohmann::json& ui);

}  // namespace d73
