#include "session/live_state.hpp"

#include "protocol/encodings.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace d73 {

LiveState default_state(std::string ip) {
    LiveState s;
    s.ip = std::move(ip);
    for (int i = 0; i < INPUT_COUNT; ++i)
        s.inputs[static_cast<std::size_t>(i)].name = ChannelId::input(i).default_name();
    for (int j = 0; j < OUTPUT_COUNT; ++j)
        s.outputs[static_cast<std::size_t>(j)].name = ChannelId::output(j).default_name();
    return s;
}

ChannelState& channel_entry(LiveState& state, long long channel) {
    const auto ch = ChannelId::from_device(channel);
    if (!ch) throw std::out_of_range("no channel " + std::to_string(channel));
    const auto k = static_cast<std::size_t>(ch->index());
    if (ch->is_input()) return state.inputs[k];
    return state.outputs[k];
}

namespace {

double _shown(const std::optional<Asked>& asked, std::uint16_t raw, double unit_value) {
    return asked && asked->raw == raw ? asked->value : unit_value;
}

// Gain, polarity, delay and mute of every channel of one kind.
template <class Shown, class Decoded>
void _show(Shown& shown, const Decoded& decoded, unsigned mute_word, const ChannelAsked* asked) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto& ch = shown[i];
        const auto& c = decoded[i];
        ch.gain = _shown(asked[i].gain, c.gain, gain_raw_to_db(c.gain));
        ch.phase = c.polarity != 0;
        ch.delay =
            _shown(asked[i].delay, c.delay, delay_samples_to_ms(c.delay, LIVE_DELAY_DECIMALS));
        ch.mute = ((mute_word >> i) & 1u) != 0;
    }
}

}  // namespace

void show_channels(const Preset& p, const AskedValues& asked, LiveState& state) {
    // The live state shows only the low byte of each mute word.
    _show(state.inputs, p.inputs, p.in_mute & 0xFFu, asked.data());
    _show(state.outputs, p.outputs, p.out_mute & 0xFFu, asked.data() + INPUT_COUNT);
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        for (std::size_t k = 0; k < state.outputs[j].matrix.size(); ++k)
            state.outputs[j].matrix[k] = static_cast<int>((p.outputs[j].routing >> k) & 1u);
    }
}

namespace {

nlohmann::ordered_json _channel_json(const ChannelState& c) {
    nlohmann::ordered_json j;
    j["name"] = c.name;
    j["gain"] = c.gain;
    j["mute"] = c.mute;
    j["phase"] = c.phase;
    j["delay"] = c.delay;
    return j;
}

// The live state's member that shows each place of the page's preset shape.
constexpr std::pair<std::string_view, const char*> MEMBER_OF_PLACE[] = {
    {"name", "name"},           {"gain", "gain"},      {"muted", "mute"},
    {"polarity", "phase"},      {"delay", "delay"},    {"matrix", "matrix"},
    {"matrix_db", "matrix_db"}, {"xover/hp", "hp_on"}, {"xover/lp", "lp_on"},
};

// "/outputs/3/gain" -> outputs[3]["gain"] made null; places the live state lacks, none.
void _null_place(nlohmann::ordered_json& j, std::string_view path) {
    for (const char* side : {"inputs", "outputs"}) {
        const std::string head = std::string("/") + side + "/";
        if (path.rfind(head, 0) != 0) continue;
        const std::string_view rest = path.substr(head.size());
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos || slash == 0) return;
        std::size_t n = 0;
        for (char c : rest.substr(0, slash)) {
            if (c < '0' || c > '9') return;
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        auto& list = j[side];
        if (n >= list.size()) return;
        for (const auto& [place, member] : MEMBER_OF_PLACE)
            if (rest.substr(slash + 1) == place && list[n].contains(member))
                list[n][member] = nullptr;
    }
}

}  // namespace

nlohmann::ordered_json to_json(const Meters& meters) {
    nlohmann::ordered_json j;
    j["inputs"] = meters.inputs;
    j["outputs"] = meters.outputs;
    j["limactive"] = meters.limactive;
    return j;
}

nlohmann::ordered_json to_json(const LiveState& state) {
    nlohmann::ordered_json j;
    j["connected"] = state.connected;
    j["ip"] = state.ip;
    j["preset"] = state.preset;
    j["preset_names"] = state.preset_names;
    j["meters"] = to_json(state.meters);
    j["inputs"] = nlohmann::ordered_json::array();
    for (const auto& in : state.inputs) j["inputs"].push_back(_channel_json(in));
    j["outputs"] = nlohmann::ordered_json::array();
    for (const auto& out : state.outputs) {
        auto o = _channel_json(out);
        o["matrix"] = out.matrix;
        o["matrix_db"] = out.matrix_db;
        o["hp_on"] = out.hp_on;
        o["lp_on"] = out.lp_on;
        j["outputs"].push_back(std::move(o));
    }
    for (const auto& path : state.unread) _null_place(j, path);
    j["unread"] = state.unread;
    return j;
}

}  // namespace d73
