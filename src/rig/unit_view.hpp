#pragma once
// What the program knows of one unit of the rig, as one snapshot: its session when it runs
// one, the settings the session decoded and which of them no read has brought yet. A value
// resting on an unread block is unknown, never a number.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prs/preset.hpp"

namespace d73 {
class DSPConnection;
}

namespace d73::rig {

// One unit as the rig acts on it.
struct RigUnit {
    std::string id;  // the show's id; the address when no show is open
    std::string name;
    std::string role;
    std::optional<std::string> address;
    std::shared_ptr<DSPConnection> dsp;  // null: the program runs no session for it
};

struct UnitView {
    bool connected = false;
    std::optional<Preset> preset;  // none until the session's first decode
    std::vector<int> unread;       // state blocks no read has brought
    // Whether `width` bytes at image offset `at` rest on blocks that were read.
    bool known(std::size_t at, std::size_t width) const;
};

UnitView view_of(const DSPConnection& dsp);

// Output 0-7's mute, or none when it is not known.
std::optional<bool> output_muted(const UnitView& view, int output);
// The gain of device channel 0-11 in dB, or none when it is not known.
std::optional<double> channel_gain_db(const UnitView& view, int channel);
std::optional<bool> channel_muted(const UnitView& view, int channel);
std::optional<bool> channel_inverted(const UnitView& view, int channel);

}  // namespace d73::rig
