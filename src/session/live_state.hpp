#pragma once
// LiveState: the record the page reads, with the defaults of a new session. Once the unit
// has been read its channel values are those of the mirror's typed preset, shown as the
// live state shows them, but for a gain or delay a command asked for (below).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/channel.hpp"
#include "prs/preset.hpp"

namespace d73 {

struct Meters {
    std::array<double, INPUT_COUNT> inputs{};
    std::array<double, OUTPUT_COUNT> outputs{};
    std::array<int, OUTPUT_COUNT> limactive{};
    bool operator==(const Meters&) const = default;
};

struct ChannelState {
    std::string name;
    double gain = 0.0;
    bool mute = false;
    bool phase = false;
    double delay = 0.0;
    bool operator==(const ChannelState&) const = default;
};

struct OutputState : ChannelState {
    std::array<int, INPUT_COUNT> matrix{};
    std::array<double, INPUT_COUNT> matrix_db{};
    bool hp_on = false;
    bool lp_on = false;
    bool operator==(const OutputState&) const = default;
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
    bool operator==(const LiveState&) const = default;
};

LiveState default_state(std::string ip);

// A value a command asked for and the raw value its frame left in the image: the live state
// shows what was asked (rounded, not clamped) while the image still holds that raw value;
// a read of the unit, or a later frame that changes it (a linked partner's edit), ends it.
struct Asked {
    double value = 0;
    std::uint16_t raw = 0;
};
struct ChannelAsked {
    std::optional<Asked> gain, delay;
};
using AskedValues = std::array<ChannelAsked, CHANNEL_COUNT>;  // by device channel index

// Gain, polarity, delay, mute and routing of every channel from the typed preset; names are
// not taken from it (a name is shown only once a read accepts it).
void show_channels(const Preset& preset, const AskedValues& asked, LiveState& state);

// The channel record of a device channel index 0-11 (inputs 0-3, outputs 4-11); throws
// std::out_of_range for any other index.
ChannelState& channel_entry(LiveState& state, long long channel);

}  // namespace d73
