#pragma once
// What an OSC address of the rig does ("rig/mute_all", "group/Subs/trim"): the rig's route
// that carries it and the body the message's value makes. The route does every check, as it
// does for the page; here an OSC switch (1/0, T/F) only becomes the route's true or false.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osc/message.hpp"
#include "osc/params.hpp"

namespace d73::osc {

struct RigPlan {
    Route route = nullptr;
    const char* api = "";         // the route's path, for the access rules
    json fixed = json::object();  // what the address names: the group, the undo
    std::string member;           // the member the value fills
    bool needs_value = false;     // a mute all without a value would mute: never guessed
    bool is_switch = false;       // the value is 1/0 or true/false
};

// A value the address does not take; the text says why.
struct RigValueRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The plan of an address after "/d73/" when it is the rig's; none for any other. A group is
// named by its name or by its number in the show's list, from 1; a name no group has goes
// to the route as it is, which says why it is refused (no show, no such group).
std::optional<RigPlan> rig_plan_of(server::AppContext& ctx, std::string_view what);

// The route's body for the message's value (none: no argument); throws RigValueRefused.
json rig_body(const RigPlan& plan, const std::optional<json>& value);

// The counts of a rig route's answer, in its order: numbers as they are, lists by their
// length; "ok" and "undo" left out.
std::vector<Value> rig_counts(const ojson& answer);

}  // namespace d73::osc
