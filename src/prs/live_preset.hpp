#pragma once
// The unit's live preset: its 1600-byte parameter image, which has the preset file layout
// shifted by 14 bytes, decoded into the typed preset, with the name of its working preset.

#include <cstddef>
#include <string>

#include "prs/preset.hpp"

namespace d73 {

inline constexpr std::size_t STATE_IMAGE_LEN = 1600;

struct LivePreset {
    Preset preset;
    std::string name;  // the unit keeps it outside the image: the name sent last
};

}  // namespace d73
