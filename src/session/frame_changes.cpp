#include "session/frame_changes.hpp"

#include <utility>

#include "prs/preset.hpp"
#include "session/frame_effect.hpp"

namespace d73 {
std::vector<ParamChange> ChangeReader::read(const StateImage& before, ByteView frame) {
    StateImage after = before;
    if (!apply_frame(after, frame) || after == before) return {};
    const Preset from = last_ && *last_ == before ? std::move(last_preset_) : decode_preset(before);
    last_preset_ = decode_preset(after);
    last_ = after;
    std::vector<ParamChange> out;
    for (auto& d : compare_presets(from, last_preset_))
        out.push_back({std::move(d.path), std::move(d.what), std::move(d.a), std::move(d.b),
                       std::move(d.unit)});
    return out;
}

std::vector<ParamChange> changes_of(const StateImage& before, ByteView frame) {
    return ChangeReader().read(before, frame);
}

}  // namespace d73
