#pragma once
// The unit's 1600-byte parameter image read as a preset: it has the preset file layout
// shifted by 14 bytes, so the reader's channel decoder applies unchanged.

#include <nlohmann/json.hpp>

#include "protocol/frame.hpp"

namespace d73 {

inline constexpr std::size_t STATE_IMAGE_LEN = 1600;

// A PresetRecord with only `preset_name` (empty), `inputs` and `outputs`. PrsError for an
// image too short to hold the channel blocks and the global area.
nlohmann::ordered_json decode_dump_to_state(ByteView image);

}  // namespace d73
