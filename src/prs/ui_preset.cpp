/*
 * Turns the page's JSON into the typed preset, and through it into a patched preset file.
 * read_ui_into walks the inputs and then the outputs, with _channel_from_ui taking what both kinds
 * share and the small readers deciding what counts as required, optional or of the wrong kind.
 * Values are stored as they come, so order matters when something fails. A band, gate, compressor,
 * crossover or limiter is first read whole into locals, so a missing or wrong-kind value in it
 * leaves that group as it was.
 */
#include "prs/ui_preset.hpp"

#include <algorithm>

#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "protocol/vocab.hpp"
#include "prs/json_values.hpp"
#include "prs/latin1.hpp"
#include "prs/layout.hpp"

namespace d73 {

using nlohmann::json;

namespace {

// ---- page -> file ----

const json& _req(const json& obj, const char* key) {
    if (!obj.is_object()) return obj.at(key);  // the library's own wrong-kind error
    const auto it = obj.find(key);
    // Only absence fails here. A key that holds null is returned as it is and left to whoever
    // reads the value.
    if (it == obj.end()) throw PrsError(std::string("'") + key + "'");
    return *it;
}

// A key with a default: absent or null takes the default.
const json* _opt(const json& obj, const char* key) {
    // Anything but an object gives no value instead of an error; ui_to_prs then fails a moment
    // later, at the required "inputs".
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// A value the rule of json_values refuses fails as the JSON library fails for a value of
// the wrong kind, so a save reports it as it always has.
[[noreturn]] void _wrong_kind(const json& v, const char* expected) {
    // 302 is the library's own id for a value of an unexpected type, so callers can't tell this
    // error from one thrown by get().
    throw json::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + v.type_name(), &v);
}

double _num(const json& v) {
    try {
        return to_number(v);
    } catch (const ValueRefused&) {
        _wrong_kind(v, "number");
    }
}
double _num(const json& obj, const char* key) {
    return _num(_req(obj, key));
}
// Only absent or null takes the fallback; a present value of the wrong kind still fails.
double _num_or(const json& obj, const char* key, double fallback) {
    const json* v = _opt(obj, key);
    return v ? _num(*v) : fallback;
}

bool _flag(const json& v) {
    try {
        return to_truth(v);
    } catch (const ValueRefused&) {
        _wrong_kind(v, "boolean");
    }
}
bool _flag(const json& obj, const char* key) {
    return _flag(_req(obj, key));
}

// "present and not empty"
const json* _group(const json& obj, const char* key) {
    // For the library a scalar is not empty, so "gate": 5 counts as present and then fails in _req
    // as the wrong kind.
    const json* g = _opt(obj, key);
    return g && !g->empty() ? g : nullptr;
}

// Calls fn(entry, index) for the first `limit` entries. The limit keeps the index inside the fixed
// arrays the callers write to; a shorter list is accepted and leaves the remaining slots
// untouched.
template <typename F>
void _each(const json& list, std::size_t limit, F&& fn) {
    if (!list.is_array()) {
        (void)list.get<json::array_t>();  // fails with the library's own text
        return;
    }
    const std::size_t n = std::min(list.size(), limit);
    for (std::size_t k = 0; k < n; ++k) fn(list[k], static_cast<int>(k));
}

// ---- typed values, encoded as the file holds them ----

std::uint16_t _word(long long v) {
    return low16(v);
}

// file_byte is given the byte's place in the file: the field's offset in the image plus
// IMAGE_SHIFT, where the image starts.
std::uint8_t _byte(long long v, const Field& f, std::size_t ch, std::size_t item = 0) {
    return file_byte(v, f.of(ch, item) + IMAGE_SHIFT);
}

// Changes one bit and keeps its neighbours, which belong to other channels or bands: 0b0101 with
// bit 1 on gives 0b0111. `bit` must be below 16.
void _put_bit(std::uint16_t& word, std::size_t bit, bool on) {
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    word = on ? static_cast<std::uint16_t>(word | mask) : static_cast<std::uint16_t>(word & ~mask);
}

NameField _name(const json& v) {
    Bytes text = utf8_to_latin1(v.get<std::string>());  // fails before anything is taken
    // Cuts a long name and pads a short one with zeros, so the copy below has NAME_LEN bytes to
    // read. Cutting after the conversion counts Latin-1 bytes, one per character, and splits none.
    text.resize(NAME_LEN, 0);
    NameField name{};
    std::copy_n(text.begin(), NAME_LEN, name.begin());
    return name;
}

// Lets one template serve both sides: _channel_from_ui hands these places to _byte, which needs to
// know where a byte will lie.
struct Sides {
    const Field &name, &gain, &polarity, &delay, &eq_q, &eq_type;
};
constexpr Sides IN_SIDE{field::IN_NAME,  field::IN_GAIN, field::IN_POLARITY,
                        field::IN_DELAY, field::IN_EQ_Q, field::IN_EQ_TYPE};
constexpr Sides OUT_SIDE{field::OUT_NAME,  field::OUT_GAIN, field::OUT_POLARITY,
                         field::OUT_DELAY, field::OUT_EQ_Q, field::OUT_EQ_TYPE};

// Name, gain, delay, polarity, mute and bands, in the order a failure must keep.
template <std::size_t N>
void _channel_from_ui(Channel& c, std::array<EqBand, N>& eq, std::uint16_t& mute_word,
                      std::uint16_t& bypass_word, const Sides& at, std::size_t ch, const json& o) {
    // These are stored one by one, so an entry without "delay" fails with its name and gain
    // already changed.
    c.name = _name(_req(o, "name"));
    c.gain = _word(gain_db_to_file(_num(o, "gain")));
    c.delay = _word(delay_ms_to_samples(_num(o, "delay")));
    c.polarity = _flag(o, "polarity") ? 1 : 0;
    // The mute word is shared by the whole side, one bit per channel, while the bypass word below
    // belongs to this channel, one bit per band.
    _put_bit(mute_word, ch, _flag(o, "muted"));
    _each(_req(o, "eq"), N, [&](const json& b, int n) {
        const auto band = static_cast<std::size_t>(n);
        const double g = _num(b, "g");
        const double f = _num(b, "f");
        const double q = _num(b, "q");
        const double t = _num(b, "t");
        const bool bypass = _flag(b, "bypass");
        EqBand& e = eq[band];
        e.gain = _word(eq_gain_db_to_file(g));
        e.freq = _word(freq_hz_to_file(f));
        e.q = _byte(q_to_file(q), at.eq_q, ch, band);
        // A type no byte holds fails here, after the band's gain, frequency and Q were stored and
        // before its bypass bit is.
        e.type = _byte(whole_part(t, "EQ type index"), at.eq_type, ch, band);
        _put_bit(bypass_word, band, bypass);
    });
}

// An absent or null mask means unlinked, not "keep the old one". Unlike _byte this cuts instead of
// failing: 257 becomes 1.
std::uint8_t _link_from_ui(const json& o, int ch) {
    return static_cast<std::uint8_t>(
        whole_part(_num_or(o, "link_mask", static_cast<double>(unlinked_mask(ch))), "link mask") &
        0xFF);
}

}  // namespace

void read_ui_into(Preset& p, const json& ui) {
    _each(_req(ui, "inputs"), N_INPUTS, [&](const json& o, int i) {
        const auto n = static_cast<std::size_t>(i);
        InputChannel& in = p.inputs[n];
        _channel_from_ui(in, in.eq, p.in_mute, p.in_eq_bypass[n], IN_SIDE, n, o);
        if (const json* gate = _group(o, "gate")) {
            const double threshold = _num(*gate, "threshold");
            const double attack = _num(*gate, "attack");
            const double hold = _num(*gate, "hold");
            const double release = _num(*gate, "release");
            in.gate.threshold = _word(threshold_db_to_file(threshold));
            in.gate.attack = _word(time_ms_to_file(attack));
            in.gate.hold = _word(time_ms_to_file(hold));
            in.gate.release = _word(time_ms_to_file(release));
        }
        if (const json* comp = _group(o, "comp")) {
            const double ratio = _num(*comp, "ratio");
            const double threshold = _num(*comp, "threshold");
            const double attack = _num(*comp, "attack");
            const double release = _num(*comp, "release");
            // Without a knee or type the defaults overwrite what the preset held; only leaving out
            // the whole group keeps it.
            const double knee = _num_or(*comp, "knee", KNEE_HARD_DB);
            const double type = _num_or(*comp, "type", COMP_TYPE_BYPASS);
            in.comp.ratio = _word(whole_part(ratio, "ratio index"));
            in.comp.threshold = _word(threshold_db_to_file(threshold));
            in.comp.attack = _word(time_ms_to_file(attack));
            in.comp.release = _word(time_ms_to_file(release));
            in.comp.knee = _word(comp_knee_db_to_raw(knee));
            in.comp.type = static_cast<std::uint8_t>(whole_part(type, "compressor type") & 0xFF);
        }
        in.link = _link_from_ui(o, i);
    });
    _each(_req(ui, "outputs"), N_OUTPUTS, [&](const json& o, int j) {
        const auto n = static_cast<std::size_t>(j);
        OutputChannel& out = p.outputs[n];
        _channel_from_ui(out, out.eq, p.out_mute, p.out_eq_bypass[n], OUT_SIDE, n, o);
        // Entry k sets or clears bit k of the routing: 0b0001 with [false, true] becomes 0b0010.
        // Bits past the end of a short list stay.
        _each(_req(o, "matrix"), N_INPUTS, [&](const json& entry, int k) {
            const auto bit = static_cast<std::uint8_t>(1u << k);
            out.routing = _flag(entry) ? static_cast<std::uint8_t>(out.routing | bit)
                                       : static_cast<std::uint8_t>(out.routing & ~bit);
        });
        const json& xover = _req(o, "xover");
        const json& hp = _req(xover, "hp");
        const json& lp = _req(xover, "lp");
        const double hp_f = _num(hp, "f");
        const double lp_f = _num(lp, "f");
        const auto hp_on = _flag(hp, "on");
        // The file keeps switch and slope in one number: 0 is off, otherwise the page's type plus
        // 1, so type 0 is stored as 1. When off, "type" is not looked at and may be missing, but
        // the frequency is still required and stored.
        const double hp_idx = hp_on ? _num(hp, "type") + 1 : 0;
        const auto lp_on = _flag(lp, "on");
        const double lp_idx = lp_on ? _num(lp, "type") + 1 : 0;
        out.xover.hpf_freq = _word(freq_hz_to_file(hp_f));
        out.xover.lpf_freq = _word(freq_hz_to_file(lp_f));
        out.xover.hpf_slope = _byte(whole_part(hp_idx, "slope index"), field::OUT_HPF_SLOPE, n);
        out.xover.lpf_slope = _byte(whole_part(lp_idx, "slope index"), field::OUT_LPF_SLOPE, n);
        if (const json* lim = _group(o, "limiter")) {
            const double threshold = _num(*lim, "threshold");
            const double attack = _num(*lim, "attack");
            const double release = _num(*lim, "release");
            const double ratio = _num_or(*lim, "ratio", COMP_RATIO_LIMIT);
            const double knee = _num_or(*lim, "knee", KNEE_HARD_DB);
            out.limiter.threshold = _word(threshold_db_to_file(threshold));
            out.limiter.attack = _word(time_ms_to_file(attack));
            out.limiter.release = _word(time_ms_to_file(release));
            out.limiter.ratio = _word(whole_part(ratio, "limiter ratio index"));
            out.limiter.knee = _word(limiter_knee_db_to_raw(knee));
        }
        out.link = _link_from_ui(o, j);
    });
}

// Works on its own copy, so on a failure the partly read preset is lost and the caller's stays as
// it was.
Preset preset_from_ui(const json& ui, Preset base) {
    read_ui_into(base, ui);
    return base;
}

// The name is set before the try block, so one that is not a string fails with no channel value
// read or patched.
void ui_to_prs(PrsFile& prs, const json& ui) {
    // The name the page holds is the preset's; absent, the template's stays.
    if (const json* name = _opt(ui, "preset_name")) prs.set_preset_name(name->get<std::string>());
    Preset p = prs.preset();
    try {
        read_ui_into(p, ui);
    } catch (...) {
        prs.patch(p);  // what was read before the failure is in the template, as a setter's is
        throw;
    }
    prs.patch(p);
}

}  // namespace d73
