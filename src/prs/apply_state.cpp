// apply_state: a whole typed preset laid over a template's, as the reader's record carries
// it back. Raw values go across unchanged but where the record cannot hold them: a name
// ends at its first NUL, a gain or mix level above the scale comes back at its top, a
// polarity byte as 0 or 1, a frequency as its value in Hz stores. An EQ type, crossover
// slope or compressor ratio outside its table goes back nowhere: the template's byte stays.

#include <algorithm>
#include <map>

#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "protocol/vocab.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_writer.hpp"

namespace d73 {

namespace {

constexpr std::uint16_t GAIN_TOP_RAW = 400;

bool _named(const std::map<int, std::string>& table, int raw) {
    return table.find(raw) != table.end();
}

NameField _name(const NameField& n) {
    NameField out{};
    std::copy(n.begin(), std::find(n.begin(), n.end(), 0), out.begin());
    return out;
}

std::uint16_t _gain(std::uint16_t raw) {
    return std::min(raw, GAIN_TOP_RAW);
}

// Fails for a value that decodes to 0 Hz, as the file side has no value for it.
std::uint16_t _freq(std::uint16_t raw) {
    return low16(freq_hz_to_file(freq_hz_of(raw)));
}

void _copy_bit(std::uint16_t& to, std::uint16_t from, std::size_t bit) {
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    to = static_cast<std::uint16_t>((to & ~mask) | (from & mask));
}

template <std::size_t N>
void _bands(std::array<EqBand, N>& to, std::uint16_t& to_bypass, const std::array<EqBand, N>& from,
            std::uint16_t from_bypass) {
    for (std::size_t b = 0; b < N; ++b) {
        to[b].gain = from[b].gain;
        to[b].freq = _freq(from[b].freq);
        to[b].q = from[b].q;
        if (_named(EQ_TYPE_NAMES, from[b].type)) to[b].type = from[b].type;
        _copy_bit(to_bypass, from_bypass, b);
    }
}

// What both kinds of channel carry: name, gain, delay, polarity, mute, then the EQ bands.
template <class Ch>
void _strip(Ch& to, const Ch& from, std::size_t n, std::uint16_t& to_mute, std::uint16_t from_mute,
            std::uint16_t& to_bypass, std::uint16_t from_bypass) {
    to.name = _name(from.name);
    to.gain = _gain(from.gain);
    to.delay = from.delay;
    to.polarity = from.polarity != 0 ? 1 : 0;
    _copy_bit(to_mute, from_mute, n);
    _bands(to.eq, to_bypass, from.eq, from_bypass);
}

void _apply(Preset& p, const Preset& s) {
    for (std::size_t i = 0; i < s.inputs.size(); ++i) {
        InputChannel& to = p.inputs[i];
        const InputChannel& from = s.inputs[i];
        _strip(to, from, i, p.in_mute, s.in_mute, p.in_eq_bypass[i], s.in_eq_bypass[i]);
        to.gate = from.gate;
        if (_named(COMP_RATIO_NAMES, from.comp.ratio)) to.comp.ratio = from.comp.ratio;
        to.comp.threshold = from.comp.threshold;
        to.comp.attack = from.comp.attack;
        to.comp.release = from.comp.release;
    }
    for (std::size_t j = 0; j < s.outputs.size(); ++j) {
        OutputChannel& to = p.outputs[j];
        const OutputChannel& from = s.outputs[j];
        _strip(to, from, j, p.out_mute, s.out_mute, p.out_eq_bypass[j], s.out_eq_bypass[j]);
        for (std::size_t k = 0; k < from.mix.size(); ++k) {
            to.mix[k] = _gain(from.mix[k]);
            const auto bit = static_cast<std::uint8_t>(1u << k);
            to.routing = static_cast<std::uint8_t>((to.routing & ~bit) | (from.routing & bit));
        }
        to.xover.hpf_freq = _freq(from.xover.hpf_freq);
        to.xover.lpf_freq = _freq(from.xover.lpf_freq);
        if (_named(XOVER_SLOPE_NAMES, from.xover.hpf_slope))
            to.xover.hpf_slope = from.xover.hpf_slope;
        if (_named(XOVER_SLOPE_NAMES, from.xover.lpf_slope))
            to.xover.lpf_slope = from.xover.lpf_slope;
        to.limiter.threshold = from.limiter.threshold;
        to.limiter.attack = from.limiter.attack;
        to.limiter.release = from.limiter.release;
    }
}

}  // namespace

PrsFile& apply_state(PrsFile& prs, const Preset& state) {
    Preset p = prs.preset();
    try {
        _apply(p, state);
    } catch (...) {
        prs.patch(p);  // what was laid over before the failure stays, as a setter's write does
        throw;
    }
    prs.patch(p);
    return prs;
}

}  // namespace d73
