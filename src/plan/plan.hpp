#pragma once
// A change of many values, seen before it is sent: per unit and parameter what the unit
// holds now and what it will hold, what stays as it is and why, and how long sending it
// takes at the push's pacing. Made from two sets of settings, by the one comparison of
// parameters the safety net uses. Pure.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "prs/compare.hpp"
#include "prs/preset.hpp"
#include "prs/unread.hpp"
#include "session/timing.hpp"

namespace d73 {
class DSPConnection;
}

namespace d73::plan {

// What a send of a unit's plan did.
struct Sent {
    bool ok = false;
    std::string error;  // at the command that could not go out
    nlohmann::ordered_json sent;
    nlohmann::ordered_json skipped;
};

// One parameter the plan changes, in the page's words and units.
struct Change {
    std::string path;  // the place it feeds: "/outputs/2/gain", "/inputs/0/eq/3"
    std::string what;  // "Output 3: Gain"
    Shown from;        // nothing: the unit's value is not known
    Shown to;
    std::string units;  // "dB", "Hz", "ms" or none
    Spot spot;
};

// A value the plan leaves as it is, and why.
struct Kept {
    std::string path;
    std::string why;
};

// The pauses a send of the plan keeps: the push's, as the server's pacing gives them.
struct Pacing {
    Seconds command{};  // after each command
    Seconds frame_gap{};
    Seconds before_links{};
    Seconds link_group{};  // after each link mask of a block
    Seconds link_config{};
};

// What one unit is to hold.
struct Target {
    Preset preset;
    KnownBits known = all_known();  // values the target holds; the rest stays as it is
    // Why a value the target does not hold is left out.
    std::string unknown_why = "not read from the unit when it was saved";
    // A file's push sends the mix levels of routed inputs only, a restore every level.
    bool every_mix_level = false;
    // A file's push and a restore send every value the target holds, changed or not, as a
    // push always has: the unit ends holding the file whatever its memory held.
    bool whole = false;
    // Outputs sounding now and after are muted before the send and unmuted after it, so
    // that no level rises audibly on the way.
    bool mute_first = false;
    // Sends the plan its own way instead of the push's (an EQ import's bands at the EQ's
    // pacing, as they always went); none: the push's.
    std::function<Sent(DSPConnection&)> send_by;
    // When set, only these parameters are looked at (an undo: those its plan changed).
    std::optional<std::vector<Spot>> only;
    // Sorts a place out of the plan: none keeps it in; an empty reason drops it unlisted
    // (outside a scene's scope); any other lists it kept with that reason (protected).
    std::function<std::optional<std::string>(const std::string& path)> leave;
};

struct UnitPlan {
    std::string unit;  // the unit's address
    Preset baseline;   // what the unit held when the plan was made
    KnownBits baseline_known = all_known();
    Target target;
    std::vector<Change> changes;
    std::vector<Kept> kept;
    // The places a send of the plan sends: the changes' and what goes with them (every link
    // mask of a block whose links change).
    std::vector<std::string> sends;
    long long commands = 0;
    Seconds time{};
    Pacing pacing;
    // The time over which the channel gains move, in steps (plan/ramp.hpp); none: at once.
    Seconds ramp{};
    // The outputs (0-7) a mute-first send holds muted while it sends: known sounding now
    // and sounding in the target. Their mutes are left out of the send and go last.
    std::vector<std::size_t> held_muted;
};

// Whether the plan raises a level: a gain or mix level going up or from a value not known,
// or a channel unmuted.
bool raises_levels(const UnitPlan& plan);

// The plan of one unit from what it holds now (values `known` of it) to `target`. A value
// the unit's memory does not hold is a change from not known; a value the target does not
// hold is kept.
UnitPlan make_unit_plan(std::string unit, const Preset& baseline, const KnownBits& known,
                        Target target, const Pacing& pacing);

// The places a send must leave out so that only the plan's go: every place but its sends.
Unread left_out_of_send(const UnitPlan& plan);

// What changed on the unit since its plan was made, each as the engineer reads it: "Output
// 3: Gain on Unit B is −6.0 dB now, −3.0 when the plan was made", or "... could not be read
// again" for a value the plan rests on that the unit's memory no longer holds. `name` is
// how the unit is called.
std::vector<std::string> stale_changes(const UnitPlan& plan, const std::string& name,
                                       const Preset& now, const KnownBits& now_known);

// A value as the engineer reads it: "−6.0 dB", "on", "\"Vox\"", "not known".
std::string value_text(const Shown& value, const std::string& units);

}  // namespace d73::plan
