#pragma once
// One unit of the rig in a line: who it is, what its connection does, its meters and lamps,
// its mutes, its running preset, how far it is from the show and its last backup. Every
// value the program does not know is null.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "prs/compare.hpp"
#include "rig/mute_all.hpp"
#include "rig/show.hpp"
#include "rig/unit_view.hpp"
#include "session/state_image.hpp"

namespace d73::rig {

// The parameters in which the unit's settings differ from the show's for it (the show's as
// a, the unit's as b); none while the unit's settings are not read. Parameters resting on
// blocks not read yet are left out: the unit's value there is not known.
std::optional<std::vector<Difference>> differences_from_show(const UnitView& view,
                                                             const StateImage& image,
                                                             const ShowUnit& unit);

// `show_unit` is the show's entry for the unit, none when no show is open; `last_backup` the
// local time of its newest backup.
nlohmann::ordered_json unit_summary(const RigUnit& unit, const ShowUnit* show_unit,
                                    const std::optional<std::string>& last_backup);

}  // namespace d73::rig
