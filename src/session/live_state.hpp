#pragma once
// LiveState: the record the page reads, with the defaults of a new session.

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace d73 {

struct Meters {
    std::array<double, 4> inputs{};
    std::array<double, 8> outputs{};
    std::array<int, 8> limactive{};
};

struct ChannelState {
    std::string name;
    double gain = 0.0;
    bool mute = false;
    bool phase = false;
    double delay = 0.0;
};

struct OutputState : ChannelState {
    std::array<int, 4> matrix{};
    std::array<double, 4> matrix_db{};
    bool hp_on = false;
    bool lp_on = false;
};

struct LiveState {
    bool connected = false;
    std::string ip;
    long long preset = 1;
    std::vector<std::string> preset_names;
    Meters meters;
    std::array<ChannelState, 4> inputs;
    std::array<OutputState, 8> outputs;
};

LiveState default_state(std::string ip);

// The channel record of a device channel index 0-11 (inputs 0-3, outputs 4-11); throws
// std::out_of_range for any other index.
ChannelState& channel_entry(LiveState& state, long long channel);

nlohmann::ordered_json to_json(const Meters& meters);
nlohmann::ordered_json to_json(const LiveState& state);

}  // namespace d73
