/*
 * Makes plans from what units hold now, and carries plans out in two passes. apply_units first
 * reads every unit it can reach and compares it with its plan's baseline; a stale value on one of
 * them ends the call before anything is sent. The second pass mutes, ramps, sends, unmutes and
 * verifies unit by unit, and records a failure for that unit while the rest go on. undo_units
 * turns an applied plan round by making its baseline the new target.
 */
#include "plan/apply.hpp"

#include <algorithm>
#include <thread>

#include "plan/ramp.hpp"
#include "protocol/channel.hpp"
#include "session/dsp_connection.hpp"

namespace d73::plan {
namespace {

// Sets no outcome, so the one UnitOutcome starts with stands; callers add the sent and skipped
// parts when a send had begun.
UnitOutcome _unreachable(const std::string& unit, std::string error) {
    UnitOutcome o;
    o.unit = unit;
    o.error = std::move(error);
    return o;
}

// The outputs a mute-first plan holds muted while it sends, muted or unmuted at the pacing.
bool _set_held(DSPConnection& dsp, const UnitPlan& u, bool muted) {
    for (std::size_t j : u.held_muted) {
        if (!dsp.set_mute(ChannelId::output(static_cast<int>(j)).device(), muted)) return false;
        // The longer of the two pauses covers both limits; _sends in plan.cpp counts the same
        // pause when it estimates the time.
        std::this_thread::sleep_for(std::max(u.pacing.command, u.pacing.frame_gap));
    }
    return true;
}

}  // namespace

std::optional<UnitPlan> plan_from_unit(DSPConnection& dsp, const std::string& unit, Target target,
                                       const Pacing& pacing) {
    const auto live = dsp.live_preset();
    // Without a live preset there is no baseline to compare with, so no plan is made.
    if (!live) return std::nullopt;
    return make_unit_plan(unit, live->preset, dsp.known(), std::move(target), pacing);
}

std::variant<std::vector<UnitOutcome>, Refused> apply_units(const std::vector<UnitPlan>& units,
                                                            const Find& find, const Send& send) {
    // In the order of the units.
    std::vector<UnitOutcome> outcomes(units.size());
    // A null dsp here marks a unit the first pass gave up on, and the second pass skips it. Each
    // kept Reach also holds its `keep`, so the session lasts until the sending is done.
    std::vector<Reach> reached(units.size());
    Refused refused;
    for (std::size_t k = 0; k < units.size(); ++k) {
        const UnitPlan& u = units[k];
        Reach reach = find(u.unit);
        if (!reach.dsp || !reach.dsp->connected()) {
            outcomes[k] = (_unreachable(u.unit, "not connected to the unit"));
            continue;
        }
        if (!reach.dsp->refresh_state()) {
            outcomes[k] = (_unreachable(u.unit, "the unit's memory could not be read"));
            continue;
        }
        const auto live = reach.dsp->live_preset();
        if (!live) {
            outcomes[k] = (_unreachable(u.unit, "the unit's memory could not be read"));
            continue;
        }
        // Stale values are gathered over all units before refusing, so the answer names the
        // changes on each unit that could be read. A unit that could not be read adds nothing here
        // and does not stop the others.
        for (auto& s : stale_changes(u, reach.name.empty() ? u.unit : reach.name, live->preset,
                                     reach.dsp->known()))
            refused.stale.push_back(std::move(s));
        reached[k] = std::move(reach);
    }
    if (!refused.stale.empty()) {
        refused.error = "the plan is stale: " + refused.stale.front();
        // With three stale values the error quotes the first and ends in "(and 2 more)"; the full
        // list goes along in `stale`.
        if (refused.stale.size() > 1)
            refused.error += " (and " + std::to_string(refused.stale.size() - 1) + " more)";
        return refused;
    }

    for (std::size_t k = 0; k < units.size(); ++k) {
        if (!reached[k].dsp) continue;
        DSPConnection& dsp = *reached[k].dsp;
        const UnitPlan& u = units[k];
        // The mutes come before the ramp and the send, so that both happen while these outputs are
        // silent.
        if (!_set_held(dsp, u, true)) {
            outcomes[k] =
                _unreachable(u.unit, "the outputs could not be muted first: nothing else was sent");
            continue;
        }
        if (u.ramp > Seconds{} && !send_ramp(dsp, u, u.ramp, u.pacing)) {
            outcomes[k] = _unreachable(u.unit, "the ramp of the levels could not be sent");
            continue;
        }
        const Sent sent = send(dsp, u);
        if (!sent.ok) {
            UnitOutcome o = _unreachable(u.unit, sent.error);
            o.sent = sent.sent;
            o.skipped = sent.skipped;
            outcomes[k] = std::move(o);
            continue;
        }
        // The unmute comes before verify, so that the read-back sees the unit as the plan leaves
        // it.
        if (!_set_held(dsp, u, false)) {
            UnitOutcome o =
                _unreachable(u.unit, "the outputs muted for the change could not be unmuted");
            o.sent = sent.sent;
            o.skipped = sent.skipped;
            outcomes[k] = std::move(o);
            continue;
        }
        // No result means the read-back failed; an empty one means that nothing differed, and only
        // that counts as applied.
        const auto found = dsp.verify();
        if (!found) {
            UnitOutcome o = _unreachable(u.unit, "the unit's memory could not be read back");
            o.sent = sent.sent;
            o.skipped = sent.skipped;
            outcomes[k] = std::move(o);
            continue;
        }
        UnitOutcome o;
        o.unit = u.unit;
        o.sent = sent.sent;
        o.skipped = sent.skipped;
        o.not_taken = *found;
        o.outcome = found->empty() ? Outcome::applied : Outcome::not_taken;
        outcomes[k] = std::move(o);
    }
    return outcomes;
}

std::vector<UnitPlan> undo_units(const Plan& applied, const Find& find, const Pacing& pacing,
                                 std::vector<std::string>& missing) {
    std::vector<UnitPlan> units;
    for (const UnitPlan& u : applied.units) {
        Target back;
        back.preset = u.baseline;
        back.known = u.baseline_known;
        back.unknown_why = "not known before the change, so it cannot be set back";
        // The applied plan may have changed levels of inputs that are not routed. Without this,
        // make_unit_plan would keep those levels instead of setting them back.
        back.every_mix_level = true;
        back.only.emplace();
        // Limits the undo to the spots the plan changed, so edits made elsewhere on the unit since
        // then stay.
        for (const Change& c : u.changes) back.only->push_back(c.spot);
        const Reach reach = find(u.unit);
        std::optional<UnitPlan> plan;
        if (reach.dsp) plan = plan_from_unit(*reach.dsp, u.unit, std::move(back), pacing);
        // A unit without a session and one whose settings were not yet read both end up in
        // `missing`.
        if (plan)
            units.push_back(std::move(*plan));
        else
            missing.push_back(u.unit);
    }
    return units;
}

}  // namespace d73::plan
