/*
 * Turns the gain changes of a plan into series of intermediate levels and sends them in timed
 * rounds. ramped_gains picks the changes that qualify and has ramp_steps split each one; send_ramp
 * then plays the series side by side, one step of each gain per round. It stops before the final
 * values, so the plan's own send must follow it.
 */
#include "plan/ramp.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "session/dsp_connection.hpp"

namespace d73::plan {
namespace {

// Converts to the wire value and back, which gives the level after rounding.
double _held(double db) {
    return gain_raw_to_db(gain_db_to_wire(db));
}

// "/outputs/3/gain" -> the unit's channel of output 4; none for any other place.
std::optional<long long> _gain_channel(const std::string& path) {
    for (const auto& [side, count, output] :
         {std::tuple{"/inputs/", 4, false}, std::tuple{"/outputs/", 8, true}}) {
        const std::string prefix = side;
        if (path.rfind(prefix, 0) != 0) continue;
        const std::string rest = path.substr(prefix.size());
        // One digit and "/gain" make six characters. "/outputs/3/gain" leaves "3/gain": index 3,
        // device channel 4 + 3 = 7.
        if (rest.size() != 6 || rest.substr(1) != "/gain" || rest[0] < '0' ||
            rest[0] >= '0' + count)
            return std::nullopt;
        const int index = rest[0] - '0';
        return output ? ChannelId::output(index).device() : ChannelId::input(index).device();
    }
    return std::nullopt;
}

}  // namespace

std::vector<double> ramp_steps(double from, double to, double max_step) {
    // Written as !(max_step > 0) so that a NaN is refused too; the result is then a single jump.
    if (!std::isfinite(from) || !std::isfinite(to) || !(max_step > 0)) return {to};
    // Where the unit is: a value outside its range stands at the nearest end.
    from = _held(from);
    // From -20 to 0 with steps of 6: 20 / 6 rounds up to 4 steps, about -15, -10, -5 and 0. Equal
    // ends still give one step.
    const double span = to - from;
    // The unit's steps are coarse at low levels, so a rounded value may land further than
    // even spacing says: more steps until none is too far.
    for (int n = std::max(1, static_cast<int>(std::ceil(std::abs(span) / max_step))); n < 200;
         ++n) {
        std::vector<double> steps;
        double before = from;
        bool near = true;
        for (int k = 1; k <= n; ++k) {
            const double v = k == n ? to : _held(from + span * k / n);
            // The small tolerance keeps floating-point error from rejecting a step of exactly
            // max_step.
            near = near && std::abs(v - before) <= max_step + 1e-9;
            steps.push_back(v);
            before = v;
        }
        if (near) return steps;
    }
    // No series under 200 steps kept within max_step, so the gain moves at once.
    return {to};
}

std::vector<RampedGain> ramped_gains(const UnitPlan& plan) {
    std::vector<RampedGain> out;
    for (const Change& c : plan.changes) {
        const auto channel = _gain_channel(c.path);
        const double* from = std::get_if<double>(&c.from);
        const double* to = std::get_if<double>(&c.to);
        if (!channel || !from || !to) continue;
        out.push_back({*channel, ramp_steps(*from, *to)});
    }
    return out;
}

bool send_ramp(DSPConnection& dsp, const UnitPlan& plan, Seconds time, const Pacing& pacing) {
    const auto gains = ramped_gains(plan);
    std::size_t rounds = 0;
    for (const auto& g : gains) rounds = std::max(rounds, g.steps.size());
    // With one step per gain there is nothing between start and end to send.
    if (rounds < 2) return true;
    // Four rounds over 2 s take 0.5 s each; three are sent here and the fourth value is left to
    // the plan.
    const Seconds per_round = time / static_cast<double>(rounds);
    for (std::size_t r = 0; r + 1 < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& g : gains) {
            // A shorter series finishes early and waits just before its last value: two steps
            // among four rounds send only in the first.
            if (r + 1 >= g.steps.size()) continue;
            if (!dsp.set_gain(g.channel, g.steps[r])) return false;
            std::this_thread::sleep_for(pacing.command);
        }
        // Measured from the round's start, so the pauses between commands count towards it. A
        // round that overruns goes straight on, and the ramp then takes longer than asked.
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(per_round));
    }
    return true;
}

}  // namespace d73::plan
