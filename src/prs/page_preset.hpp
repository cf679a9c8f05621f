#pragma once
// The page's shape of a whole preset (UiPreset), made from the typed preset: short keys, list
// indices instead of names. The preset files the page loads and the unit's live preset both
// reach the page through it.

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "prs/preset.hpp"
#include "prs/unread.hpp"

namespace d73 {

nlohmann::ordered_json ui_preset(const Preset& preset, std::string_view preset_name);
// The same with every unread place null and the places listed under "unread".
nlohmann::ordered_json ui_preset(const Preset& preset, std::string_view preset_name,
                                 const Unread& unread);

// The page's band objects ({f, g, q, t, bypass}) of one channel; bit b of `bypass_word`
// bypasses band b+1.
nlohmann::ordered_json eq_ui(std::span<const EqBand> bands, std::uint16_t bypass_word);

}  // namespace d73
