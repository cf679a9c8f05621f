#pragma once
// Groups of channels across the units of a show: their list kept in the show, and the
// group's trim, mute and polarity. A member on a connected unit is changed on the unit
// through its session; a member of a unit that is not (no address, not reachable) is changed
// in the show's settings for it, and nothing is sent.

#include <optional>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "rig/show.hpp"
#include "rig/unit_view.hpp"

namespace d73::rig {

// The show with the group added, changed (found by `name`, given its new name and members)
// or removed; ShowError for a name taken or not found, or members check_show refuses.
Show add_group(const Show& show, Group group);
Show change_group(const Show& show, const std::string& name, Group group);
Show remove_group(const Show& show, const std::string& name);

struct MemberNote {
    std::string unit;     // the unit's name
    std::string channel;  // "Out 7"
    std::string note;     // a cause, or the gain a clamped member stopped at ("+12 dB")
};

struct GroupOutcome {
    int changed = 0;                  // members changed on their unit
    int in_show = 0;                  // members changed in the show's settings only
    std::vector<MemberNote> clamped;  // at a limit: moved less than asked
    std::vector<MemberNote> failed;
    std::optional<Show> show;  // the show with its settings changed, when any were
};

enum class GroupAction { trim, mute, polarity };

struct GroupChange {
    GroupAction action = GroupAction::trim;
    double db = 0.0;  // trim: every member moves by this much
    bool on = false;  // mute or polarity inverted
};

// Applies the change to every member of the group, the units at once. `units` are the
// show's units with their sessions.
GroupOutcome change_members(const Show& show, const Group& group, const std::vector<RigUnit>& units,
                            const GroupChange& change);

nlohmann::ordered_json to_json(const GroupOutcome& outcome);

}  // namespace d73::rig
