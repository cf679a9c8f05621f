#include "server/preset_push.hpp"

#include <thread>

#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"
#include "server/fields.hpp"
#include "server/links.hpp"
#include "server/route_pacing.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

// Issues one command of the push: a command that did not go out ends the push, since
// everything after it would be lost as well.
template <class F>
void _issue(const RoutePacing& pacing, long long& counter, const char* what, long long channel,
            F&& send) {
    if (!send())
        throw RouteError(std::string(what) + " on channel " + std::to_string(channel) +
                         " was not sent");
    ++counter;
    std::this_thread::sleep_for(pacing.push_command_pause);
}

double _num(const ojson& rec, const char* key, double fallback) {
    const auto it = rec.find(key);
    return it == rec.end() || it->is_null() ? fallback : it->get<double>();
}

long long _int(const ojson& rec, const char* key, long long fallback) {
    const auto it = rec.find(key);
    if (it == rec.end() || it->is_null()) return fallback;
    return it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
}

bool _flag(const ojson& rec, const char* key) {
    const auto it = rec.find(key);
    return it != rec.end() && to_truth(*it);
}

int _index_of(const std::map<std::string, int>& table, const ojson& name) {
    if (!name.is_string()) return 0;
    const auto it = table.find(name.get<std::string>());
    return it == table.end() ? 0 : it->second;
}

bool _present(const ojson& rec, const char* key) {
    const auto it = rec.find(key);
    return it != rec.end() && !it->is_null() && !it->empty();
}

void _push_common(DSPConnection& dsp, const ojson& ch, long long c, PushCounters& n,
                  const RoutePacing& pacing) {
    const std::string name = ch.at("name").get<std::string>();
    _issue(pacing, n.names, "set_name", c, [&] { return dsp.set_name(c, name); });
    const double gain = ch.at("gain_db").get<double>();
    _issue(pacing, n.gain, "set_gain", c, [&] { return dsp.set_gain(c, gain); });
    const double delay = ch.at("delay_ms").get<double>();
    _issue(pacing, n.delay, "set_delay", c, [&] { return dsp.set_delay(c, delay); });
    const bool muted = _flag(ch, "muted");
    _issue(pacing, n.mute, "set_mute", c, [&] { return dsp.set_mute(c, muted); });
    const bool inverted = _flag(ch, "polarity_180");
    _issue(pacing, n.phase, "set_phase", c, [&] { return dsp.set_phase(c, inverted); });
}

void _push_eq(DSPConnection& dsp, const ojson& ch, long long c, PushCounters& n,
              const RoutePacing& pacing) {
    for (const auto& band : ch.at("eq_bands")) {
        const long long number = band.at("band").get<long long>() - 1;
        const double gain = band.at("gain_db").get<double>();
        const double freq = band.at("freq_hz").get<double>();
        const double q = band.at("q").get<double>();
        const int type = _index_of(EQ_TYPE_INDEX, band.at("type"));
        const bool bypassed = _flag(band, "bypassed");
        _issue(pacing, n.eq, "set_eq", c,
               [&] { return dsp.set_eq(c, number, gain, freq, q, type, bypassed); });
    }
}

long long _link_mask(const ojson& ch, std::size_t position) {
    return _int(ch, "link_mask", 1LL << position);
}

void _push_all(DSPConnection& dsp, const ojson& record, PushCounters& n,
               const RoutePacing& pacing) {
    const auto& inputs = record.at("inputs");
    const auto& outputs = record.at("outputs");

    long long c = 0;
    for (const auto& ch : inputs) {
        _push_common(dsp, ch, c, n, pacing);
        _push_eq(dsp, ch, c, n, pacing);
        if (_present(ch, "gate")) {
            const auto& g = ch.at("gate");
            const double attack = g.at("attack_ms").get<double>(),
                         release = g.at("release_ms").get<double>(),
                         hold = g.at("hold_ms").get<double>(),
                         threshold = g.at("threshold_db").get<double>();
            _issue(pacing, n.gate, "set_gate", c,
                   [&] { return dsp.set_gate(c, attack, release, hold, threshold); });
        }
        if (_present(ch, "compressor")) {
            const auto& k = ch.at("compressor");
            const int ratio =
                _index_of(COMP_RATIO_INDEX, k.contains("ratio") ? k.at("ratio") : ojson());
            const double attack = k.at("attack_ms").get<double>(),
                         release = k.at("release_ms").get<double>(),
                         threshold = k.at("threshold_db").get<double>(),
                         knee = _num(k, "knee_db", 0);
            const long long type = _int(k, "type_idx", 0);
            _issue(pacing, n.comp, "set_compressor", c, [&] {
                return dsp.set_compressor(c, ratio, attack, release, threshold, knee, type);
            });
        }
        ++c;
    }

    long long j = 0;
    for (const auto& ch : outputs) {
        c = ChannelId::output(static_cast<int>(j)).device();
        _push_common(dsp, ch, c, n, pacing);

        const ojson mix = _present(ch, "matrix_mix") ? ch.at("matrix_mix") : ojson::array();
        long long mask = 0;
        for (std::size_t k = 0; k < mix.size(); ++k)
            if (_flag(mix[k], "assigned")) mask |= 1LL << k;
        _issue(pacing, n.matrix, "set_matrix", c, [&] { return dsp.set_matrix(j, mask); });

        _push_eq(dsp, ch, c, n, pacing);

        const ojson xover = _present(ch, "xover") ? ch.at("xover") : ojson::object();
        const auto slope = [&](const char* name_key, const char* on_key) {
            const std::string name =
                xover.contains(name_key) ? xover.at(name_key).get<std::string>() : "off";
            return slope_name_to_byte(name, _flag(xover, on_key));
        };
        const double hpf_freq = _num(xover, "hpf_freq_hz", 100);
        const int hpf_slope = slope("hpf_slope", "hpf_enabled");
        _issue(pacing, n.xover, "set_hpf", c, [&] { return dsp.set_hpf(c, hpf_freq, hpf_slope); });
        const double lpf_freq = _num(xover, "lpf_freq_hz", 20000);
        const int lpf_slope = slope("lpf_slope", "lpf_enabled");
        _issue(pacing, n.xover, "set_lpf", c, [&] { return dsp.set_lpf(c, lpf_freq, lpf_slope); });

        if (_present(ch, "limiter")) {
            const auto& l = ch.at("limiter");
            const double threshold = l.at("threshold_db").get<double>(),
                         attack = l.at("attack_ms").get<double>(),
                         release = l.at("release_ms").get<double>(), knee = _num(l, "knee_db", 0);
            const long long ratio = _int(l, "ratio_idx", COMP_RATIO_LIMIT);
            _issue(pacing, n.limiter, "set_limiter", c,
                   [&] { return dsp.set_limiter(c, threshold, attack, release, ratio, knee); });
        }

        for (std::size_t k = 0; k < mix.size(); ++k) {
            if (!_flag(mix[k], "assigned")) continue;
            const double db = _num(mix[k], "db", 0.0);
            const auto input = static_cast<long long>(k);
            _issue(pacing, n.mtxlvl, "set_matrix_level", c,
                   [&] { return dsp.set_matrix_level(j, input, db); });
        }
        ++j;
    }

    std::this_thread::sleep_for(pacing.push_before_links);

    std::vector<long long> in_masks, out_masks;
    for (std::size_t p = 0; p < inputs.size(); ++p) in_masks.push_back(_link_mask(inputs[p], p));
    for (std::size_t p = 0; p < outputs.size(); ++p) out_masks.push_back(_link_mask(outputs[p], p));
    push_block_links(dsp, in_masks, 0, n, pacing);
    push_block_links(dsp, out_masks, 4, n, pacing);
}

}  // namespace

nlohmann::ordered_json to_json(const PushCounters& n) {
    return {{"names", n.names}, {"gain", n.gain},     {"delay", n.delay},     {"mute", n.mute},
            {"phase", n.phase}, {"matrix", n.matrix}, {"eq", n.eq},           {"gate", n.gate},
            {"comp", n.comp},   {"xover", n.xover},   {"limiter", n.limiter}, {"mtxlvl", n.mtxlvl},
            {"link", n.link}};
}

nlohmann::ordered_json push_preset(DSPConnection& dsp, const nlohmann::ordered_json& record,
                                   const RoutePacing& pacing) {
    if (!dsp.connected()) return {{"ok", false}, {"error", "not connected to the unit"}};
    PushCounters counters;
    try {
        _push_all(dsp, record, counters, pacing);
    } catch (const std::exception& e) {
        return {{"ok", false},
                {"error", std::string("push failed part-way: ") + e.what()},
                {"pushed", to_json(counters)}};
    }
    return {{"ok", true}, {"pushed", to_json(counters)}, {"skipped", ojson::array()}};
}

}  // namespace d73::server
