#pragma once
// Making a plan from what a unit holds and applying plans through the units' sessions: the
// baseline read again just before sending (a stale plan is refused, naming what changed),
// then each unit sent its changes and read back.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plan/plan_book.hpp"

namespace d73 {
class DSPConnection;
}

namespace d73::plan {

// A unit's session for as long as `keep` is held; none when the unit is not known.
struct Reach {
    DSPConnection* dsp = nullptr;
    std::shared_ptr<void> keep;
    std::string name;  // how messages call the unit: "Unit B"; empty: by its address
};
using Find = std::function<Reach(const std::string& unit)>;

// Sends a unit's plan with the push's pacing (or the target's own way, send_by).
using Send = std::function<Sent(DSPConnection&, const UnitPlan&)>;

// The plan of a unit from what its session holds now to `target`; none before its settings
// were first read.
std::optional<UnitPlan> plan_from_unit(DSPConnection& dsp, const std::string& unit, Target target,
                                       const Pacing& pacing);

// Why an apply sent nothing.
struct Refused {
    std::string error;
    std::vector<std::string> stale;  // what changed since the plan was made
};

// Reads each unit's memory again and refuses the whole plan when one has changed since it
// was made; otherwise sends each unit its part and reads it back. A unit that cannot be
// read or is lost while sending is reported not reachable, and the others go on.
std::variant<std::vector<UnitOutcome>, Refused> apply_units(const std::vector<UnitPlan>& units,
                                                            const Find& find, const Send& send);

// The plan back to what an applied plan's units held before it, for the values it changed.
// Units that cannot be reached are left out and named in `missing`.
std::vector<UnitPlan> undo_units(const Plan& applied, const Find& find, const Pacing& pacing,
                                 std::vector<std::string>& missing);

}  // namespace d73::plan
