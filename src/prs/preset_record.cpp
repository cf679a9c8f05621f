/*
 * Builds the reader's full JSON record of a preset file, giving converted values and, for some
 * fields, the raw ones beside them. preset_record writes the file's own details, then the
 * channels, then the FIR slots and the FIR block. Each channel starts with channel_head and goes
 * on with sections made by the small record functions. The typed preset supplies the values, while
 * the file's image supplies only the raw bytes shown as hex. ordered_json keeps members in the
 * order they are put, so moving a put changes the output.
 */
#include "prs/preset_record.hpp"

#include "common/hex.hpp"
#include "protocol/vocab.hpp"
#include "prs/json_build.hpp"
#include "prs/preset_values.hpp"

namespace d73 {

using nlohmann::ordered_json;
using namespace json_build;

namespace {

// The index n counts from 0 and the record's "band" from 1.
ordered_json band_record(const EqBand& b, std::size_t n, bool bypassed) {
    ordered_json band = object_of(6);
    put(band, "band", n + 1);
    put(band, "type", eq_type_name(b.type));
    put(band, "gain_db", eq_gain_db_of(b.gain));
    put(band, "freq_hz", freq_hz_of(b.freq));
    put(band, "q", q_of(b.q));
    put(band, "bypassed", bypassed);
    return band;
}

// The band count comes from the array's type, so inputs and outputs share this code even if their
// counts differ. Bit b of the word bypasses the band at index b.
template <std::size_t N>
ordered_json bands_record(const std::array<EqBand, N>& eq, std::uint16_t bypass_word) {
    ordered_json bands = array_of(N);
    for (std::size_t b = 0; b < N; ++b)
        bands.push_back(band_record(eq[b], b, bit_set(bypass_word, b)));
    return bands;
}

ordered_json gate_record(const Gate& gate) {
    ordered_json g = object_of(5);
    put(g, "active", gate_on(gate));
    put(g, "threshold_db", threshold_db_of(gate.threshold));
    put(g, "attack_ms", time_ms_of(gate.attack));
    put(g, "hold_ms", time_ms_of(gate.hold));
    put(g, "release_ms", time_ms_of(gate.release));
    return g;
}

// The three values the compressor and the limiter show alike, in the record's order.
void put_levels_and_times(ordered_json& o, const Dynamics& d) {
    put(o, "threshold_db", threshold_db_of(d.threshold));
    put(o, "attack_ms", time_ms_of(d.attack));
    put(o, "release_ms", time_ms_of(d.release));
}

// The type is given both as its raw index and by name, so the number stays available beside the
// text.
ordered_json compressor_record(const Compressor& comp) {
    ordered_json c = object_of(8);
    put(c, "active", comp_on(comp));
    put(c, "ratio", comp_ratio_name(comp.ratio));
    put_levels_and_times(c, comp);
    put(c, "knee_db", comp.knee);
    put(c, "type_idx", comp.type);
    put(c, "type", table_name(COMP_TYPE_NAMES, comp.type, "idx"));
    return c;
}

// Lists every input, assigned or not, because a level is stored for each. Routing 0x02 marks only
// the entry with from_input 2 as assigned.
ordered_json matrix_record(const OutputChannel& ch) {
    ordered_json mix = array_of(ch.mix.size());
    for (std::size_t i = 0; i < ch.mix.size(); ++i) {
        ordered_json m = object_of(4);
        put(m, "from_input", i + 1);
        put(m, "assigned", bit_set(ch.routing, i));
        put(m, "raw", ch.mix[i]);
        put(m, "db", gain_db_of(ch.mix[i]));
        mix.push_back(std::move(m));
    }
    return mix;
}

// A slope of 0 means the filter is off. Its frequency and slope name are still written, so the
// stored setting stays visible.
ordered_json xover_record(const Crossover& xo) {
    ordered_json x = object_of(6);
    put(x, "hpf_enabled", xo.hpf_slope != 0);
    put(x, "hpf_freq_hz", freq_hz_of(xo.hpf_freq));
    put(x, "hpf_slope", slope_name(xo.hpf_slope));
    put(x, "lpf_enabled", xo.lpf_slope != 0);
    put(x, "lpf_freq_hz", freq_hz_of(xo.lpf_freq));
    put(x, "lpf_slope", slope_name(xo.lpf_slope));
    return x;
}

// Unlike the compressor's record, this one shows the ratio's raw index as well as its name.
ordered_json limiter_record(const Limiter& lim) {
    ordered_json l = object_of(7);
    put(l, "active", limiter_on(lim));
    put_levels_and_times(l, lim);
    put(l, "ratio_idx", lim.ratio);
    put(l, "ratio", table_name(COMP_RATIO_NAMES, lim.ratio, ""));
    put(l, "knee_db", lim.knee);
    return l;
}

// The keys both kinds of channel begin with; `params` is the channel's raw parameter area.
ordered_json channel_head(const Channel& c, ByteView params) {
    // Room for the fullest case: seven members here and six more from output_record. An input adds
    // five.
    ordered_json ch = object_of(13);
    put(ch, "name", name_text(c.name));
    put(ch, "gain_raw", c.gain);
    put(ch, "gain_db", gain_db_of(c.gain));
    put(ch, "delay_samples", c.delay);
    put(ch, "delay_ms", delay_ms_of(c.delay));
    put(ch, "params_hex", hex(params));
    put(ch, "link_mask", c.link);
    return ch;
}

// Polarity comes before the bands here but after them in output_record, so the two cannot share
// those lines without changing the order of the keys.
ordered_json input_record(const InputChannel& c, bool muted, std::uint16_t bypass_word,
                          ByteView params) {
    ordered_json ch = channel_head(c, params);
    put(ch, "muted", muted);
    put(ch, "polarity_180", c.polarity != 0);
    put(ch, "eq_bands", bands_record(c.eq, bypass_word));
    put(ch, "gate", gate_record(c.gate));
    put(ch, "compressor", compressor_record(c.comp));
    return ch;
}

ordered_json output_record(const OutputChannel& c, bool muted, std::uint16_t bypass_word,
                           ByteView params) {
    ordered_json ch = channel_head(c, params);
    put(ch, "muted", muted);
    put(ch, "eq_bands", bands_record(c.eq, bypass_word));
    put(ch, "polarity_180", c.polarity != 0);
    put(ch, "matrix_mix", matrix_record(c));
    put(ch, "xover", xover_record(c.xover));
    put(ch, "limiter", limiter_record(c.limiter));
    return ch;
}

// The channel's block without its leading name: 130 bytes for an input and 100 for an output. The
// view borrows from f.image, which must reach the end of the block, since subspan does not pad.
ByteView params_of(const PresetFile& f, const Block& block, std::size_t ch) {
    return ByteView(f.image).subspan(block.at + block.stride * ch + NAME_LEN,
                                     block.stride - NAME_LEN);
}

}  // namespace

ordered_json preset_record(const PresetFile& f) {
    const Preset& p = f.preset;
    ordered_json rec = object_of(9);
    put(rec, "file", f.file);
    put(rec, "size", f.size);
    put(rec, "magic", f.magic);
    put(rec, "preset_name", f.preset_name);

    ordered_json inputs = array_of(p.inputs.size());
    for (std::size_t i = 0; i < p.inputs.size(); ++i) {
        // The same index picks the channel, its mute bit, its bypass word and its raw bytes, so
        // these four must stay in step.
        inputs.push_back(input_record(p.inputs[i], bit_set(p.in_mute, i), p.in_eq_bypass[i],
                                      params_of(f, INPUT_BLOCKS, i)));
    }
    ordered_json outputs = array_of(p.outputs.size());
    for (std::size_t j = 0; j < p.outputs.size(); ++j) {
        outputs.push_back(output_record(p.outputs[j], bit_set(p.out_mute, j), p.out_eq_bypass[j],
                                        params_of(f, OUTPUT_BLOCKS, j)));
    }
    put(rec, "inputs", std::move(inputs));
    put(rec, "outputs", std::move(outputs));

    // Labels are matched to slots by position, so there must be at least as many labels as slots.
    const auto& labels = fir_slot_labels();
    ordered_json slots = array_of(f.fir_slots.size());
    for (std::size_t k = 0; k < f.fir_slots.size(); ++k) {
        ordered_json slot = object_of(3);
        put(slot, "slot", labels[k]);
        put(slot, "filename", f.fir_slots[k].filename);
        put(slot, "loaded", f.fir_slots[k].loaded);
        slots.push_back(std::move(slot));
    }
    put(rec, "fir_files", std::move(slots));

    ordered_json fir = object_of(6);
    // The offset and the two tap figures are constants of the layout, not measured from this file:
    // the block starts at 67108 - 65536 = 1572. This is a file offset, not an image offset.
    put(fir, "offset", FIR_BLOCK_OFF);
    put(fir, "tap_count", FIR_TAP_COUNT);
    put(fir, "tap_bytes", FIR_TAP_BYTES);
    // The count and the empty flag are taken from the PresetFile as they stand; nothing is counted
    // here.
    put(fir, "non_ff_bytes", f.fir_non_ff_bytes);
    put(fir, "all_empty", f.fir_empty);
    put(fir, "note", "0xFF = unused tap. Save a real FIR file to confirm int32 vs float32.");
    put(rec, "fir_block", std::move(fir));
    return rec;
}

}  // namespace d73
