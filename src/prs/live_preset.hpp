#pragma once
// The unit's live preset: its 1600-byte parameter image, which has the preset file layout
// shifted by 14 bytes, decoded into the typed preset, with the name of its working preset.

#include <cstddef>
#include <string>

#include "prs/fields.hpp"
#include "prs/preset.hpp"
#include "prs/unread.hpp"

namespace d73 {

struct LivePreset {
    Preset preset;
    std::string name;  // the unit keeps it outside the image: the name sent last
    Unread unread;     // values the preset holds only as zeros or older values
};

}  // namespace d73
