/*
 * Turns a typed preset into the JSON shape the page reads, with levels in dB, times in ms and
 * frequencies in Hz. The plain ui_preset walks the channels and hands each one its mute bit and
 * bypass word, which the preset keeps outside the channel records. input_ui and output_ui both
 * begin with common_ui, append their own sections and share eq_ui. The overload that takes an
 * Unread builds the same object first, then blanks places in it. Members are appended with no
 * check for duplicates, so a key may be put only once per object.
 */
#include "prs/page_preset.hpp"

#include "prs/json_build.hpp"
#include "prs/preset_values.hpp"

namespace d73 {

using nlohmann::ordered_json;
using namespace json_build;

namespace {

// The mute state comes in as an argument because Channel has no field for it. Any non-zero
// polarity byte counts as reversed.
void common_ui(ordered_json& o, const Channel& ch, bool muted) {
    put(o, "name", name_text(ch.name));
    put(o, "gain", gain_db_of(ch.gain));
    put(o, "delay", delay_ms_of(ch.delay));
    put(o, "muted", muted);
    put(o, "polarity", ch.polarity != 0);
}

ordered_json input_ui(const InputChannel& ch, bool muted, std::uint16_t bypass_word) {
    ordered_json o = object_of(9);
    common_ui(o, ch, muted);
    ordered_json gate = object_of(4);
    put(gate, "threshold", threshold_db_of(ch.gate.threshold));
    put(gate, "attack", time_ms_of(ch.gate.attack));
    put(gate, "hold", time_ms_of(ch.gate.hold));
    put(gate, "release", time_ms_of(ch.gate.release));
    put(o, "gate", std::move(gate));
    ordered_json comp = object_of(6);
    put(comp, "threshold", threshold_db_of(ch.comp.threshold));
    put(comp, "ratio", comp_ratio_index(ch.comp.ratio));
    put(comp, "attack", time_ms_of(ch.comp.attack));
    put(comp, "release", time_ms_of(ch.comp.release));
    put(comp, "knee", ch.comp.knee);
    put(comp, "type", ch.comp.type);
    put(o, "comp", std::move(comp));
    put(o, "eq", eq_ui(ch.eq, bypass_word));
    put(o, "link_mask", ch.link);
    return o;
}

ordered_json filter_ui(std::uint16_t freq, std::uint8_t slope) {
    ordered_json f = object_of(3);
    // A slope of 0 is what marks the filter as off; its frequency is still reported.
    put(f, "on", slope != 0);
    put(f, "f", freq_hz_of(freq));
    put(f, "type", slope_list_index(slope));
    return f;
}

ordered_json output_ui(const OutputChannel& ch, bool muted, std::uint16_t bypass_word) {
    ordered_json o = object_of(12);
    common_ui(o, ch, muted);
    ordered_json matrix = array_of(ch.mix.size());
    ordered_json matrix_db = array_of(ch.mix.size());
    for (std::size_t i = 0; i < ch.mix.size(); ++i) {
        // Routing keeps one bit per input, so 0x05 gives 1 for inputs 1 and 3 and 0 for the
        // others. The level is listed even for an input that is not routed.
        matrix.push_back(bit_set(ch.routing, i) ? 1 : 0);
        matrix_db.push_back(gain_db_of(ch.mix[i]));
    }
    put(o, "matrix", std::move(matrix));
    put(o, "matrix_db", std::move(matrix_db));
    const Limiter& lim = ch.limiter;
    const double threshold = threshold_db_of(lim.threshold);
    // A default-built ordered_json is null, so "lim" is null while the limiter is off. The
    // "limiter" object below keeps the threshold either way.
    put(o, "lim", limiter_on(lim) ? ordered_json(threshold) : ordered_json());
    ordered_json limiter = object_of(5);
    put(limiter, "threshold", threshold);
    put(limiter, "attack", time_ms_of(lim.attack));
    put(limiter, "release", time_ms_of(lim.release));
    put(limiter, "ratio", lim.ratio);
    put(limiter, "knee", lim.knee);
    put(o, "limiter", std::move(limiter));
    ordered_json xover = object_of(2);
    put(xover, "hp", filter_ui(ch.xover.hpf_freq, ch.xover.hpf_slope));
    put(xover, "lp", filter_ui(ch.xover.lpf_freq, ch.xover.lpf_slope));
    put(o, "xover", std::move(xover));
    put(o, "eq", eq_ui(ch.eq, bypass_word));
    put(o, "link_mask", ch.link);
    return o;
}

}  // namespace

ordered_json eq_ui(std::span<const EqBand> bands, std::uint16_t bypass_word) {
    ordered_json out = array_of(bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        ordered_json band = object_of(5);
        put(band, "f", freq_hz_of(bands[b].freq));
        put(band, "g", eq_gain_db_of(bands[b].gain));
        put(band, "q", q_of(bands[b].q));
        put(band, "t", eq_type_index(bands[b].type));
        // Bit 0 belongs to the first band: a bypass word of 0x0005 bypasses bands 1 and 3.
        put(band, "bypass", bit_set(bypass_word, b));
        out.push_back(std::move(band));
    }
    return out;
}

ordered_json ui_preset(const Preset& p, std::string_view preset_name) {
    ordered_json ui = object_of(3);
    put(ui, "preset_name", std::string(preset_name));
    ordered_json inputs = array_of(p.inputs.size());
    for (std::size_t i = 0; i < p.inputs.size(); ++i)
        inputs.push_back(input_ui(p.inputs[i], bit_set(p.in_mute, i), p.in_eq_bypass[i]));
    ordered_json outputs = array_of(p.outputs.size());
    for (std::size_t j = 0; j < p.outputs.size(); ++j)
        outputs.push_back(output_ui(p.outputs[j], bit_set(p.out_mute, j), p.out_eq_bypass[j]));
    put(ui, "inputs", std::move(inputs));
    put(ui, "outputs", std::move(outputs));
    return ui;
}

}  // namespace d73

namespace d73 {

ordered_json ui_preset(const Preset& p, std::string_view preset_name, const Unread& unread) {
    ordered_json ui = ui_preset(p, preset_name);
    for (const auto& path : unread.paths) {
        const ordered_json::json_pointer at(path);
        // Assigning through a pointer could create a missing member, so a path that this shape
        // lacks is skipped rather than added.
        if (ui.contains(at)) ui[at] = nullptr;
    }
    // Lists every path, including those skipped above.
    ui["unread"] = unread.paths;
    return ui;
}

}  // namespace d73
