/*
 * Builds the starting record of a session, finds one channel's entry in it, and turns the record,
 * or its meters alone, into JSON. Inputs and outputs sit in separate arrays, each counted from 0,
 * so channel_entry has to split a device channel number by side first. The JSON type is the
 * ordered one, so keys come out in the order they are assigned here.
 */
#include "session/live_state.hpp"

#include <stdexcept>
#include <string>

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
    // Outputs follow the inputs in device numbering: channel 6 lies past inputs 0-3 and so gives
    // outputs[2]. An unknown number yields no value, which must be caught before ch is read.
    const auto ch = ChannelId::from_device(channel);
    if (!ch) throw std::out_of_range("no channel " + std::to_string(channel));
    const auto k = static_cast<std::size_t>(ch->index());
    if (ch->is_input()) return state.inputs[k];
    // The reference points into state, so it holds only while state lives.
    return state.outputs[k];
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
    return j;
}

}  // namespace d73
