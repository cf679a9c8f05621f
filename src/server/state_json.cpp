#include "server/state_json.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace d73::server {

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

nlohmann::ordered_json to_json(const ConnectionStatus& status) {
    return {{"state", phase_name(status.phase)},
            {"done", status.done},
            {"total", status.total},
            {"error", status.error},
            {"unread_blocks", status.unread_blocks},
            {"unread", status.unread}};
}

}  // namespace d73::server
