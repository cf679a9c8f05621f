#pragma once
// LiveState: the record the page reads, with the defaults of a new session.

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/channel.hpp"

namespace d73 {

struct Meters {
    std::array<double, INPUT_COUNT> inputs{};
    std::array<double, OUTPUT_COUNT> outputs{};
    std::array<int, OUTPUT_COUNT> limactive{};
};

struct ChannelState {
    std::string name;
    double gain = 0.0;
    bool mute = false;
    bool phase = false;
    double delay = 0.0;
};

struct OutputState : ChannelState {
    std::array<int, INPUT_COUNT> matrix{};
    std::array<double, INPUT_COUNT> matrix_db{};
    bool hp_on = false;
    bool lp_on = false;
};

struct LiveState {
    bool connected = false;
    std::string ip;
    long long preset = 1;
    std::vector<std::string> preset_names;
    Meters meters;
    std::array<ChannelState, INPUT_COUNT> inputs;
    std::array<OutputState, OUTPUT_COUNT> outputs;
    // The places of the page's preset shape ("/inputs/1/gain") whose values were not read
    // from the unit: the members above that rest on them hold no value of the unit's.
    std::vector<std::string> unread;
};

LiveState default_state(std::string ip);

// The channel record of a device channel index 0-11 (inputs 0-3, outputs 4-11); throws
// std::out_of_range for any other index.
ChannelState& channel_entry(LiveState& state, long long channel);

nlohmann::ordered_json to_json(const Meters& meters);
// Every member that rests on an unread place is null, and `unread` lists the places.
nlohmann::ordered_json to_json(const LiveState& state);

}  // namespace d73
