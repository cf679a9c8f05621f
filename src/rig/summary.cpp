/*
 * Builds the JSON summary of one unit: its identity, link state, meters, mutes, preset and how far
 * it is from the show's settings. unit_summary takes the live state, the raw image and a view from
 * the session, and uses the view to decide which values are known well enough to give. Whatever is
 * not known goes out as null, so a reader can tell it from false or zero. differences_from_show
 * does the comparison and can be used without the summary.
 */
#include "rig/summary.hpp"

#include <algorithm>

#include "prs/compare.hpp"
#include "prs/fields.hpp"
#include "session/dsp_connection.hpp"
#include "session/preset_name.hpp"

namespace d73::rig {
namespace {

using ojson = nlohmann::ordered_json;

// A meter at the top of its scale: the lamp a clip lights.
constexpr double CLIP_PCT = 100.0;

template <std::size_t N>
ojson _numbers(const std::array<double, N>& values) {
    ojson out = ojson::array();
    for (double v : values) out.push_back(v);
    return out;
}

// `clip` is a single list, inputs first and outputs after them, while the levels stay in two
// lists.
ojson _meters(const LiveState& state) {
    ojson clip = ojson::array(), limit = ojson::array();
    for (double v : state.meters.inputs) clip.push_back(v >= CLIP_PCT);
    for (double v : state.meters.outputs) clip.push_back(v >= CLIP_PCT);
    for (int on : state.meters.limactive) limit.push_back(on != 0);
    return {{"inputs", _numbers(state.meters.inputs)},
            {"outputs", _numbers(state.meters.outputs)},
            {"clip", std::move(clip)},
            {"limiting", std::move(limit)}};
}

// Each mute is true, false, or null when the view does not know it.
ojson _mutes(const UnitView& view) {
    ojson inputs = ojson::array(), outputs = ojson::array();
    for (int ch = 0; ch < 12; ++ch) {
        const auto m = channel_muted(view, ch);
        (ch < 4 ? inputs : outputs).push_back(m ? ojson(*m) : ojson());
    }
    return {{"inputs", std::move(inputs)}, {"outputs", std::move(outputs)}};
}

}  // namespace

std::optional<std::vector<Difference>> differences_from_show(const UnitView& view,
                                                             const StateImage& image,
                                                             const ShowUnit& unit) {
    if (!view.preset) return std::nullopt;
    // The image starts IMAGE_SHIFT bytes into a preset file. Zeros in front line it up with the
    // stored settings, and Extent::image tells the comparison which part counts.
    Bytes file(IMAGE_SHIFT, 0);
    file.insert(file.end(), image.begin(), image.end());
    auto diffs = compare_files(ByteView(unit.settings.data(), unit.settings.size()),
                               ByteView(file.data(), file.size()), Extent::image);
    // Bytes no parameter covers carry no place: while any block is unread they may be its.
    std::erase_if(diffs, [&](const Difference& d) {
        // Keeps a difference only where the unit's bytes have been read, since an unread block
        // would otherwise show up as a change nobody made. One with no width is kept only when no
        // block is unread.
        return d.spot.width == 0 ? !view.unread.empty() : !view.known(d.spot.at, d.spot.width);
    });
    return diffs;
}

ojson unit_summary(const RigUnit& unit, const ShowUnit* show_unit,
                   const std::optional<std::string>& last_backup) {
    ojson out = {{"id", unit.id},
                 {"name", unit.name},
                 {"role", unit.role},
                 {"address", unit.address ? ojson(*unit.address) : ojson()}};
    const auto backup = last_backup ? ojson(*last_backup) : ojson();
    // Without a session the summary has the same keys as a live one, with null for what only a
    // unit can tell, so readers need no separate case.
    if (!unit.dsp) {
        out["state"] = OFFLINE_WORDS;
        out["phase"] = "offline";
        out["connected"] = false;
        out["meters"] = nullptr;
        out["mutes"] = nullptr;
        out["preset"] = nullptr;
        out["differences"] = nullptr;
        out["unread_blocks"] = nullptr;
        out["last_backup"] = backup;
        return out;
    }
    const DSPConnection& dsp = *unit.dsp;
    const LiveState state = dsp.state();
    const StateImage image = dsp.raw_state();
    const UnitView view = view_of(dsp);
    const LinkPhase phase = dsp.connection_status().phase;
    out["state"] = phase_words(phase);
    out["phase"] = phase_name(phase);
    out["connected"] = view.connected;
    // Meters of a unit that is not connected are old: none is shown.
    out["meters"] = view.connected ? _meters(state) : ojson();
    out["mutes"] = _mutes(view);
    // Number and name are given only once the head of the image has been read. The name's bytes
    // begin 2 bytes into the image.
    if (view.known(field::HEAD.at, field::HEAD.width)) {
        out["preset"] = {{"number", state.preset},
                         {"name", decode_preset_name(ByteView(image.data() + 2, PRESET_NAME_LEN))}};
    } else {
        out["preset"] = nullptr;
    }
    // Null means that no comparison was possible, for want of a show unit or of the unit's preset.
    // 0 means that nothing read so far differs, so it is to be taken together with
    // `unread_blocks`.
    const auto diffs = show_unit ? differences_from_show(view, image, *show_unit) : std::nullopt;
    out["differences"] = diffs ? ojson(diffs->size()) : ojson();
    out["unread_blocks"] = view.preset ? ojson(view.unread.size()) : ojson();
    out["last_backup"] = backup;
    return out;
}

}  // namespace d73::rig
