/*
 * Turns a control frame into the list of parameters it changes, by applying it to a copy of the
 * image, decoding both sides and comparing the presets. ChangeReader keeps the last image and its
 * decoded preset, so in a run of frames just the changed channel blocks need decoding again. It
 * has no lock of its own.
 */
#include "session/frame_changes.hpp"

#include <algorithm>
#include <utility>

#include "prs/preset.hpp"
#include "session/frame_effect.hpp"

namespace d73 {

namespace {

// `known`, decoded from `before`, as `after` decodes: only the channels whose blocks
// changed are decoded again, unless a byte outside every block (a shared word) changed.
Preset _decoded(const Preset& known, const StateImage& before, const StateImage& after) {
    // Compares the half-open byte range [from, to) of the two images.
    const auto differs = [&](std::size_t from, std::size_t to) {
        return !std::equal(before.begin() + static_cast<std::ptrdiff_t>(from),
                           before.begin() + static_cast<std::ptrdiff_t>(to),
                           after.begin() + static_cast<std::ptrdiff_t>(from));
    };
    const std::size_t inputs_end = INPUT_BLOCKS.at + INPUT_BLOCKS.stride * INPUT_BLOCKS.count;
    const std::size_t outputs_end = OUTPUT_BLOCKS.at + OUTPUT_BLOCKS.stride * OUTPUT_BLOCKS.count;
    if (differs(0, INPUT_BLOCKS.at) || differs(inputs_end, OUTPUT_BLOCKS.at) ||
        differs(outputs_end, after.size()))
        return decode_preset(ByteView(after.data(), after.size()));
    // Everything outside the channel blocks is equal here, so the rest of the known preset still
    // holds.
    Preset p = known;
    const ByteView image(after.data(), after.size());
    for (std::size_t i = 0; i < p.inputs.size(); ++i)
        if (const std::size_t at = INPUT_BLOCKS.at + INPUT_BLOCKS.stride * i;
            differs(at, at + INPUT_BLOCKS.stride))
            p.inputs[i] = decode_input(image, at);
    for (std::size_t j = 0; j < p.outputs.size(); ++j)
        if (const std::size_t at = OUTPUT_BLOCKS.at + OUTPUT_BLOCKS.stride * j;
            differs(at, at + OUTPUT_BLOCKS.stride))
            p.outputs[j] = decode_output(image, at);
    return p;
}

}  // namespace

std::vector<ParamChange> ChangeReader::read(const StateImage& before, ByteView frame) {
    StateImage after = before;
    // Returning early leaves the kept image as it was, which is still right for the next frame
    // because this one changed nothing.
    if (!apply_frame(after, frame) || after == before) return {};
    // The kept preset is used only when its image equals `before` byte for byte; a gap in the run
    // costs one full decode.
    const bool follows = last_ && *last_ == before;
    const Preset from = follows ? std::move(last_preset_) : decode_preset(before);
    last_preset_ = _decoded(from, before, after);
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
