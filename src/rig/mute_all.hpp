#pragma once
// Mute all, unmute all, and the undo of one such action: every unit's outputs at once, each
// unit on a thread of its own so one slow unit holds up no other; within a unit the session
// paces its frames. Nothing is claimed that did not go out.

#include <string>
#include <vector>

#include "rig/unit_view.hpp"

namespace d73::rig {

inline constexpr const char* NOT_CONNECTED_CAUSE = "not connected to the unit";
inline constexpr const char* OFFLINE_WORDS = "Offline: not on a unit";
inline constexpr const char* OFFLINE_CAUSE = OFFLINE_WORDS;

struct MuteFailure {
    std::string unit;  // the unit's name
    std::string cause;
    bool operator==(const MuteFailure&) const = default;
};

struct ChannelRef {
    std::string unit;  // a RigUnit id
    int channel = 0;   // device channel index
    bool operator==(const ChannelRef&) const = default;
};

struct MuteOutcome {
    int done = 0;     // outputs whose mute (or unmute) went out
    int already = 0;  // outputs known to be as asked already
    std::vector<MuteFailure> failed;
    // The outputs this action changed from a known other state: what its undo reverses. An
    // output whose state was not known is sent but not listed, so an undo never unmutes one
    // that may have been muted before.
    std::vector<ChannelRef> changed;
};

// Every output (0-7) of every unit muted (or unmuted).
MuteOutcome set_all_outputs(const std::vector<RigUnit>& units, bool mute);

// The listed outputs set to `mute`; for the undo of an action (its `changed`, with mute
// false). Outputs of units no longer in the rig fail with the cause "not in the rig".
MuteOutcome set_outputs(const std::vector<RigUnit>& units, const std::vector<ChannelRef>& outputs,
                        bool mute);

}  // namespace d73::rig
