/*
 * Walks the page's JSON from the top down and hands its values to the setters of PrsFile. Small
 * readers settle what a value may be: required keys go through _req, keys with a default through
 * _opt, optional blocks through _group, and lists through _each, which also caps their length.
 * ui_to_prs takes the name first, then the inputs, then the outputs; both sides share
 * _channel_to_prs and _link_to_prs. Setters run while the JSON is still being read, so a throw
 * halfway does not roll back the calls already made.
 */
#include "prs/ui_preset.hpp"

#include <algorithm>

#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"
#include "prs/json_values.hpp"
#include "prs/layout.hpp"

namespace d73 {

using nlohmann::json;

namespace {

// ---- page -> file ----

const json& _req(const json& obj, const char* key) {
    if (!obj.is_object()) return obj.at(key);  // the library's own wrong-kind error
    const auto it = obj.find(key);
    // Only a missing key fails here. A key that holds null passes, and whoever reads the value
    // accepts or refuses it.
    if (it == obj.end()) throw PrsError(std::string("'") + key + "'");
    return *it;
}

// A key with a default: absent or null takes the default.
const json* _opt(const json& obj, const char* key) {
    // A parent that is no object counts as one without the key, so the caller's fallback applies
    // instead of an error.
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// A value the rule of json_values refuses fails as the JSON library fails for a value of
// the wrong kind, so a save reports it as it always has.
[[noreturn]] void _wrong_kind(const json& v, const char* expected) {
    // 302 is the id the library gives its own wrong-type errors, so code that catches
    // json::type_error sees no difference between the two sources.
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
// The fallback covers an absent or null key only; a value that is present but refused still
// throws.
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
    // The library's empty() is true for null, {} and [], but false for a number or a text. An
    // empty block thus yields nullptr and its setter is skipped, while a stray number passes and
    // then fails in _req as a wrong kind.
    const json* g = _opt(obj, key);
    return g && !g->empty() ? g : nullptr;
}

template <typename F>
void _each(const json& list, std::size_t limit, F&& fn) {
    if (!list.is_array()) {
        (void)list.get<json::array_t>();  // fails with the library's own text
        // Not reached: the get above throws for whatever is not an array.
        return;
    }
    // With a limit of 8, a list of 10 runs k = 0..7 and a list of 3 runs k = 0..2; no setter is
    // called for the places a short list leaves out.
    const std::size_t n = std::min(list.size(), limit);
    for (std::size_t k = 0; k < n; ++k) fn(list[k], static_cast<int>(k));
}

void _channel_to_prs(PrsFile& prs, bool is_output, int ch, const json& o) {
    prs.set_name(is_output, ch, _req(o, "name").get<std::string>());
    prs.set_gain(is_output, ch, _num(o, "gain"));
    prs.set_delay(is_output, ch, _num(o, "delay"));
    prs.set_polarity(is_output, ch, _flag(o, "polarity"));
    prs.set_mute(is_output, ch, _flag(o, "muted"));
    // All five values are read before the setter runs, so a band that lacks one is not passed on
    // in part, though the bands before it already were. The filter type travels as an index, hence
    // the empty type_name.
    _each(_req(o, "eq"), is_output ? EQ_BANDS_OUT : EQ_BANDS_IN, [&](const json& b, int band) {
        const double g = _num(b, "g");
        const double f = _num(b, "f");
        const double q = _num(b, "q");
        const double t = _num(b, "t");
        const bool bypass = _flag(b, "bypass");
        prs.set_eq_band(is_output, ch, band,
                        {.gain_db = g,
                         .freq_hz = f,
                         .q = q,
                         .type_name = std::nullopt,
                         .type_idx = t,
                         .bypassed = bypass});
    });
}

void _link_to_prs(PrsFile& prs, bool is_output, int ch, const json& o) {
    // The default depends on the channel: without a mask from the page, the channel gets the
    // unlinked mask of its own number.
    prs.set_link_mask(is_output, ch,
                      _num_or(o, "link_mask", static_cast<double>(unlinked_mask(ch))));
}

double _slope_idx(const json& filter) {
    // Index 0 means the filter is off, so the page's types move up by one: type 0 switched on
    // gives 1, type 3 gives 4. When "on" is false, "type" is not read and may be missing.
    return _flag(filter, "on") ? _num(filter, "type") + 1 : 0;
}

}  // namespace

void ui_to_prs(PrsFile& prs, const json& ui) {
    // The name the page holds is the preset's; absent, the template's stays.
    if (const json* name = _opt(ui, "preset_name")) prs.set_preset_name(name->get<std::string>());
    _each(_req(ui, "inputs"), N_INPUTS, [&](const json& o, int i) {
        _channel_to_prs(prs, false, i, o);
        if (const json* gate = _group(o, "gate")) {
            const double threshold = _num(*gate, "threshold");
            const double attack = _num(*gate, "attack");
            const double hold = _num(*gate, "hold");
            const double release = _num(*gate, "release");
            prs.set_gate(i, {.threshold_db = threshold,
                             .attack_ms = attack,
                             .hold_ms = hold,
                             .release_ms = release});
        }
        // The four timing and level keys are required once the block is there. Knee and type may
        // be left out, and then read as a hard knee and the bypass type.
        if (const json* comp = _group(o, "comp")) {
            const double ratio = _num(*comp, "ratio");
            const double threshold = _num(*comp, "threshold");
            const double attack = _num(*comp, "attack");
            const double release = _num(*comp, "release");
            prs.set_compressor(i, {.ratio_idx = ratio,
                                   .threshold_db = threshold,
                                   .attack_ms = attack,
                                   .release_ms = release,
                                   .knee_db = _num_or(*comp, "knee", KNEE_HARD_DB),
                                   .comp_type = _num_or(*comp, "type", COMP_TYPE_BYPASS)});
        }
        _link_to_prs(prs, false, i, o);
    });
    _each(_req(ui, "outputs"), N_OUTPUTS, [&](const json& o, int j) {
        _channel_to_prs(prs, true, j, o);
        _each(_req(o, "matrix"), N_INPUTS, [&](const json& entry, int k) {
            // The page sends a plain on/off per input here, so only the assignment is passed and
            // no level.
            prs.set_matrix(j, k, {.db = std::nullopt, .assigned = _flag(entry)});
        });
        const json& xover = _req(o, "xover");
        const json& hp = _req(xover, "hp");
        const json& lp = _req(xover, "lp");
        // Both frequencies are required even for a filter that is off, unlike its type. The slopes
        // go in as indices from _slope_idx, so the slope name fields stay empty.
        const double hp_f = _num(hp, "f");
        const double lp_f = _num(lp, "f");
        const double hp_idx = _slope_idx(hp);
        const double lp_idx = _slope_idx(lp);
        prs.set_xover(j, {.hpf_freq = hp_f,
                          .hpf_slope = std::nullopt,
                          .lpf_freq = lp_f,
                          .lpf_slope = std::nullopt,
                          .hpf_slope_idx = hp_idx,
                          .lpf_slope_idx = lp_idx});
        if (const json* lim = _group(o, "limiter")) {
            const double threshold = _num(*lim, "threshold");
            const double attack = _num(*lim, "attack");
            const double release = _num(*lim, "release");
            prs.set_limiter(j, {.threshold_db = threshold,
                                .attack_ms = attack,
                                .release_ms = release,
                                .ratio_idx = _num_or(*lim, "ratio", COMP_RATIO_LIMIT),
                                .knee_db = _num_or(*lim, "knee", KNEE_HARD_DB)});
        }
        _link_to_prs(prs, true, j, o);
    });
}

}  // namespace d73
