#pragma once
// Scenes: chosen kinds of parameters of chosen channels of one unit, kept from what it
// holds and recalled as a plan. A recall never changes a protected kind (limiters,
// crossovers, routing and delays unless told otherwise); the plan says what it kept. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.hpp"

namespace d73::plan {

enum class Kind { levels, mutes, eq, dynamics, crossovers, limiters, routing, delays, names };
inline constexpr Kind ALL_KINDS[] = {Kind::levels,   Kind::mutes,      Kind::eq,
                                     Kind::dynamics, Kind::crossovers, Kind::limiters,
                                     Kind::routing,  Kind::delays,     Kind::names};
inline constexpr Kind PROTECTED_BY_DEFAULT[] = {Kind::limiters, Kind::crossovers, Kind::routing,
                                                Kind::delays};

std::string_view kind_name(Kind kind);  // "levels", "eq", ...
std::optional<Kind> kind_from_name(std::string_view name);
// The kind of a place ("/outputs/2/limiter": limiters); none for what no scene holds (the
// polarity, the link masks).
std::optional<Kind> kind_of(std::string_view path);

struct Scene {
    std::string name;
    std::vector<Kind> scope;
    std::vector<std::string> channels;  // "/inputs/0", "/outputs/7"; empty: every channel
    Preset values;
    KnownBits known = all_known();
    bool write_protected = false;
};

// Whether a place lies in the scene's scope.
bool in_scope(const Scene& scene, std::string_view path);

// What a recall asks the unit to hold: the scene's values in its scope, the protected kinds
// kept as they are and named.
Target recall_target(const Scene& scene, const std::vector<Kind>& protected_kinds);

// Whether a value of the scene's scope that a recall sets (not a protected kind) differs on
// the unit now from the scene: the mark of a scene changed since its recall. A value either
// side does not know counts as no change.
bool scene_modified(const Scene& scene, const std::vector<Kind>& protected_kinds, const Preset& now,
                    const KnownBits& now_known);

}  // namespace d73::plan
