// apply_state: a whole typed preset back into a template, through the setters, with the
// values the reader shows. An EQ type, crossover slope or compressor ratio outside its
// table goes back nowhere: the template's byte stays.

#include <map>

#include "protocol/vocab.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_writer.hpp"

namespace d73 {

namespace {

// Turns a raw value into its table name, or into no value when the table lacks it. With
// EQ_TYPE_NAMES, 3 gives "LP-6" and 9 gives nothing.
std::optional<std::string> _name_in(const std::map<int, std::string>& table, int raw) {
    const auto it = table.find(raw);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Uses the table only as a membership test and passes the number itself on as a double. With
// COMP_RATIO_NAMES, 15 gives 15.0 and 16 gives nothing.
std::optional<double> _index_in(const std::map<int, std::string>& table, int raw) {
    if (table.find(raw) == table.end()) return std::nullopt;
    return raw;
}

// Writes what inputs and outputs have in common: name, gain, delay, mute and polarity. The mute
// flag is a separate argument because the preset keeps it in a word for the whole side, not in the
// channel.
void _apply_channel(PrsFile& prs, bool is_output, int ch, const Channel& c, bool muted) {
    prs.set_name(is_output, ch, name_text(c.name));
    prs.set_gain(is_output, ch, gain_db_of(c.gain));
    prs.set_delay(is_output, ch, delay_ms_of(c.delay));
    // The order of the writes matters only where a write fails; it is the record's own.
    if (is_output) {
        prs.set_mute(true, ch, muted);
        prs.set_polarity(true, ch, c.polarity != 0);
    } else {
        prs.set_polarity(false, ch, c.polarity != 0);
        prs.set_mute(false, ch, muted);
    }
}

// Writes the bands of one channel. The bypass flags come from the channel's own word, where bit b
// belongs to band b, so the order of the bands must match the order of the bits.
void _apply_bands(PrsFile& prs, bool is_output, int ch, std::span<const EqBand> bands,
                  std::uint16_t bypass_word) {
    for (std::size_t b = 0; b < bands.size(); ++b) {
        prs.set_eq_band(is_output, ch, static_cast<int>(b),
                        {.gain_db = eq_gain_db_of(bands[b].gain),
                         .freq_hz = freq_hz_of(bands[b].freq),
                         .q = q_of(bands[b].q),
                         .type_name = _name_in(EQ_TYPE_NAMES, bands[b].type),
                         .type_idx = std::nullopt,
                         .bypassed = bit_set(bypass_word, b)});
    }
}

// Gives the raw time as the double that the braced settings below are filled with.
double _ms(std::uint16_t raw) {
    return static_cast<double>(time_ms_of(raw));
}

}  // namespace

// Writes inputs first, then outputs, and returns the same prs it was given. Each setter call takes
// effect on its own and nothing is rolled back here, so if one throws, the calls before it have
// already been made.
PrsFile& apply_state(PrsFile& prs, const Preset& state) {
    for (std::size_t n = 0; n < state.inputs.size(); ++n) {
        const InputChannel& in = state.inputs[n];
        const int i = static_cast<int>(n);
        // The same n selects the channel, its bit in the mute word and, in the next call, its
        // bypass word.
        _apply_channel(prs, false, i, in, bit_set(state.in_mute, n));
        _apply_bands(prs, false, i, in.eq, state.in_eq_bypass[n]);
        prs.set_gate(i, {.threshold_db = threshold_db_of(in.gate.threshold),
                         .attack_ms = _ms(in.gate.attack),
                         .hold_ms = _ms(in.gate.hold),
                         .release_ms = _ms(in.gate.release)});
        // Ratio, threshold and the two times come from the state; knee and type are passed without
        // a value.
        prs.set_compressor(i, {.ratio_idx = _index_in(COMP_RATIO_NAMES, in.comp.ratio),
                               .threshold_db = threshold_db_of(in.comp.threshold),
                               .attack_ms = _ms(in.comp.attack),
                               .release_ms = _ms(in.comp.release),
                               .knee_db = std::nullopt,
                               .comp_type = std::nullopt});
    }
    for (std::size_t n = 0; n < state.outputs.size(); ++n) {
        const OutputChannel& out = state.outputs[n];
        const int j = static_cast<int>(n);
        _apply_channel(prs, true, j, out, bit_set(state.out_mute, n));
        _apply_bands(prs, true, j, out.eq, state.out_eq_bypass[n]);
        for (std::size_t k = 0; k < out.mix.size(); ++k) {
            // k picks both the mix level and the routing bit, so a level is written back even
            // where the input is not assigned.
            prs.set_matrix(j, static_cast<int>(k),
                           {.db = gain_db_of(out.mix[k]), .assigned = bit_set(out.routing, k)});
        }
        const Crossover& x = out.xover;
        // Slope 0 is in the table as "off", so a disabled filter is written back by name. A slope
        // byte of 21 has no name and is passed as no value, while its frequency is still written.
        prs.set_xover(j, {.hpf_freq = freq_hz_of(x.hpf_freq),
                          .hpf_slope = _name_in(XOVER_SLOPE_NAMES, x.hpf_slope),
                          .lpf_freq = freq_hz_of(x.lpf_freq),
                          .lpf_slope = _name_in(XOVER_SLOPE_NAMES, x.lpf_slope),
                          .hpf_slope_idx = std::nullopt,
                          .lpf_slope_idx = std::nullopt});
        const Limiter& lim = out.limiter;
        // Only the threshold and the two times are taken from the state; ratio and knee are passed
        // without a value.
        prs.set_limiter(j, {.threshold_db = threshold_db_of(lim.threshold),
                            .attack_ms = _ms(lim.attack),
                            .release_ms = _ms(lim.release),
                            .ratio_idx = std::nullopt,
                            .knee_db = std::nullopt});
    }
    return prs;
}

}  // namespace d73
