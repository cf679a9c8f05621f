// apply_state: a whole PresetRecord back into a template. What the record gives only as a
// fallback text ("type9", "idx16") goes back nowhere: the template's byte stays.

#include "protocol/vocab.hpp"
#include "prs/prs_writer.hpp"

namespace d73 {

using nlohmann::ordered_json;

namespace {

double _d(const ordered_json& obj, const char* key) {
    return obj.at(key).get<double>();
}
bool _b(const ordered_json& obj, const char* key) {
    return obj.at(key).get<bool>();
}

std::optional<double> _index_of(const std::map<std::string, int>& table, const std::string& name) {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> _known(const std::map<std::string, int>& table,
                                  const std::string& name) {
    if (table.count(name) == 0) return std::nullopt;
    return name;
}

void _apply_common_bands(PrsFile& prs, bool is_output, int ch, const ordered_json& bands) {
    for (const auto& band : bands) {
        prs.set_eq_band(is_output, ch, band.at("band").get<int>() - 1,
                        {.gain_db = _d(band, "gain_db"),
                         .freq_hz = _d(band, "freq_hz"),
                         .q = _d(band, "q"),
                         .type_name = _known(EQ_TYPE_INDEX, band.at("type").get<std::string>()),
                         .type_idx = std::nullopt,
                         .bypassed = _b(band, "bypassed")});
    }
}

}  // namespace

PrsFile& apply_state(PrsFile& prs, const ordered_json& state) {
    int i = 0;
    for (const auto& in : state.at("inputs")) {
        prs.set_name(false, i, in.at("name").get<std::string>());
        prs.set_gain(false, i, _d(in, "gain_db"));
        prs.set_delay(false, i, _d(in, "delay_ms"));
        prs.set_polarity(false, i, _b(in, "polarity_180"));
        prs.set_mute(false, i, _b(in, "muted"));
        _apply_common_bands(prs, false, i, in.at("eq_bands"));
        const auto& gate = in.at("gate");
        prs.set_gate(i, {.threshold_db = _d(gate, "threshold_db"),
                         .attack_ms = _d(gate, "attack_ms"),
                         .hold_ms = _d(gate, "hold_ms"),
                         .release_ms = _d(gate, "release_ms")});
        const auto& comp = in.at("compressor");
        prs.set_compressor(
            i, {.ratio_idx = _index_of(COMP_RATIO_INDEX, comp.at("ratio").get<std::string>()),
                .threshold_db = _d(comp, "threshold_db"),
                .attack_ms = _d(comp, "attack_ms"),
                .release_ms = _d(comp, "release_ms"),
                .knee_db = std::nullopt,
                .comp_type = std::nullopt});
        ++i;
    }
    int j = 0;
    for (const auto& out : state.at("outputs")) {
        prs.set_name(true, j, out.at("name").get<std::string>());
        prs.set_gain(true, j, _d(out, "gain_db"));
        prs.set_delay(true, j, _d(out, "delay_ms"));
        prs.set_mute(true, j, _b(out, "muted"));
        prs.set_polarity(true, j, _b(out, "polarity_180"));
        _apply_common_bands(prs, true, j, out.at("eq_bands"));
        for (const auto& mix : out.at("matrix_mix")) {
            prs.set_matrix(j, mix.at("from_input").get<int>() - 1,
                           {.db = _d(mix, "db"), .assigned = _b(mix, "assigned")});
        }
        const auto& x = out.at("xover");
        prs.set_xover(j,
                      {.hpf_freq = _d(x, "hpf_freq_hz"),
                       .hpf_slope = _known(XOVER_SLOPE_INDEX, x.at("hpf_slope").get<std::string>()),
                       .lpf_freq = _d(x, "lpf_freq_hz"),
                       .lpf_slope = _known(XOVER_SLOPE_INDEX, x.at("lpf_slope").get<std::string>()),
                       .hpf_slope_idx = std::nullopt,
                       .lpf_slope_idx = std::nullopt});
        const auto& lim = out.at("limiter");
        prs.set_limiter(j, {.threshold_db = _d(lim, "threshold_db"),
                            .attack_ms = _d(lim, "attack_ms"),
                            .release_ms = _d(lim, "release_ms"),
                            .ratio_idx = std::nullopt,
                            .knee_db = std::nullopt});
        ++j;
    }
    return prs;
}

}  // namespace d73
