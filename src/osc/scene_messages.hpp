#pragma once
// What the scene messages of a unit ask: "scenes" lists them, "scene/recall" recalls one by
// its name (a string) or its number in the list (from 1), with an optional ramp in seconds.
// The scene routes make the plan and the plans' route applies it; here only the message's
// arguments become the route's body and its answer the message's. Pure.

#include <stdexcept>
#include <vector>

#include "osc/message.hpp"
#include "osc/params.hpp"

namespace d73::osc {

// Arguments the address does not take; the text says why.
struct SceneValueRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The recall route's body ({"name", "ramp_seconds"?}) for the message's arguments, the
// scenes' list (api_scenes' answer) giving a number's name; throws SceneValueRefused.
json scene_recall_body(const std::vector<Value>& args, const ojson& scenes);

// The scenes' names in the list's order.
std::vector<Value> scene_names(const ojson& scenes);

// The scene last recalled and whether it changed since (1/0; left out while the unit's
// settings are not read), or none.
std::optional<std::vector<Value>> scene_recalled(const ojson& scenes);

}  // namespace d73::osc
