#pragma once
// A channel's settings copied onto channels of its side, on its own unit or another: the
// chosen kinds of the source channel put on each destination channel, as a scene of the
// destination unit would hold them. Pure.

#include <string>
#include <vector>

#include "plan/scene.hpp"

namespace d73::plan {

// What the unit holding `now` is to hold once `from` (of a unit holding `source`) is copied
// to each channel of `to`: only those channels' values of `kinds` are the plan's.
// Channels are "/inputs/0".."/inputs/3" and "/outputs/0".."/outputs/7"; std::invalid_argument
// names one that is none, of the other side, or the source itself on its own unit
// (`same_unit`).
Target copy_target(const Preset& source, const std::string& from, const Preset& now,
                   const std::vector<std::string>& to, const std::vector<Kind>& kinds,
                   bool same_unit);

}  // namespace d73::plan
