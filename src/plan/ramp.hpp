#pragma once
// Levels moved over a time instead of at once: a channel gain goes from its value to the
// plan's in steps no larger than RAMP_STEP_DB, each a value the unit can hold, spread over
// the ramp's time within the push's pacing.

#include <string>
#include <vector>

#include "plan/plan.hpp"

namespace d73 {
class DSPConnection;
}

namespace d73::plan {

inline constexpr double RAMP_STEP_DB = 6.0;

// The values a gain takes after `from`, the last being `to`; each as the unit holds it and
// none further than `max_step` from the one before. Pure.
std::vector<double> ramp_steps(double from, double to, double max_step = RAMP_STEP_DB);

// The channel gains of a plan that a ramp moves: those whose values are both known.
struct RampedGain {
    long long channel;  // the unit's channel number
    std::vector<double> steps;
};
std::vector<RampedGain> ramped_gains(const UnitPlan& plan);

// Sends every step but the last of each ramped gain (the plan's send brings the last), the
// rounds spread over `time`. False at the first frame that could not be sent.
bool send_ramp(DSPConnection& dsp, const UnitPlan& plan, Seconds time, const Pacing& pacing);

}  // namespace d73::plan
