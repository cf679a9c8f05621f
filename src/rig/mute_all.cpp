/*
 * Turns a mute request into one work list per unit, runs the lists through at_once and folds the
 * per-unit results into a single MuteOutcome. set_all_outputs and set_outputs differ in how they
 * build the lists; _run and _one_unit do the rest for both. The lists point into the caller's
 * `units`, so that vector must stay alive and unchanged until the call returns. A unit without a
 * connection becomes an entry in `failed`, not an exception.
 */
#include "rig/mute_all.hpp"

#include <algorithm>
#include <exception>

#include "rig/at_once.hpp"
#include "session/dsp_connection.hpp"

namespace d73::rig {
namespace {

struct Work {
    const RigUnit* unit = nullptr;
    std::vector<int> channels;
};

struct UnitResult {
    int done = 0, already = 0;
    std::vector<std::string> causes;
    std::vector<ChannelRef> changed;
};

UnitResult _one_unit(const Work& work, bool mute) {
    UnitResult r;
    const RigUnit& u = *work.unit;
    if (!u.dsp) {
        r.causes.push_back(u.address ? NOT_CONNECTED_CAUSE : OFFLINE_CAUSE);
        return r;
    }
    if (!u.dsp->connected()) {
        r.causes.push_back(NOT_CONNECTED_CAUSE);
        return r;
    }
    // Read before the first frame goes out: it decides which outputs can be skipped and which have
    // a known old state for the undo.
    const UnitView before = view_of(*u.dsp);
    int lost = 0;
    for (int channel : work.channels) {
        const auto was = channel_muted(before, channel);
        if (was && *was == mute) {
            ++r.already;
            continue;
        }
        bool sent = false;
        try {
            sent = u.dsp->set_mute(channel, mute);
        } catch (const std::exception& e) {
            // One output's failure is noted and the loop goes on, so the others still get their
            // mute.
            r.causes.push_back(e.what());
            continue;
        }
        // Unsent outputs are counted, giving one cause for the whole unit: 3 of 8 refused reads
        // "(3 of 8 outputs not sent)".
        if (!sent) {
            ++lost;
            continue;
        }
        ++r.done;
        if (was) r.changed.push_back({u.id, channel});
    }
    if (lost)
        r.causes.push_back(std::string(NOT_CONNECTED_CAUSE) + " (" + std::to_string(lost) + " of " +
                           std::to_string(work.channels.size()) + " outputs not sent)");
    return r;
}

MuteOutcome _run(const std::vector<Work>& work, bool mute) {
    std::vector<UnitResult> results(work.size());
    // Each task writes only its own slot, allocated beforehand, so the results need no lock and
    // merge in the order of `work`.
    at_once(work.size(), [&](std::size_t k) { results[k] = _one_unit(work[k], mute); });
    MuteOutcome out;
    for (std::size_t k = 0; k < work.size(); ++k) {
        out.done += results[k].done;
        out.already += results[k].already;
        for (auto& cause : results[k].causes) out.failed.push_back({work[k].unit->name, cause});
        out.changed.insert(out.changed.end(), results[k].changed.begin(), results[k].changed.end());
    }
    return out;
}

}  // namespace

MuteOutcome set_all_outputs(const std::vector<RigUnit>& units, bool mute) {
    std::vector<Work> work;
    for (const auto& u : units) {
        Work w{&u, {}};
        // Device channels 4 to 11 are the outputs; the inputs, 0 to 3, are left alone.
        for (int ch = 4; ch < 12; ++ch) w.channels.push_back(ch);
        work.push_back(std::move(w));
    }
    return _run(work, mute);
}

MuteOutcome set_outputs(const std::vector<RigUnit>& units, const std::vector<ChannelRef>& outputs,
                        bool mute) {
    std::vector<Work> work;
    MuteOutcome missing;
    for (const auto& ref : outputs) {
        const auto u = std::find_if(units.begin(), units.end(),
                                    [&](const RigUnit& x) { return x.id == ref.unit; });
        if (u == units.end()) {
            missing.failed.push_back({ref.unit, "not in the rig"});
            continue;
        }
        auto w =
            std::find_if(work.begin(), work.end(), [&](const Work& x) { return x.unit == &*u; });
        // Outputs of the same unit are gathered into one Work, so no two tasks drive one unit at
        // once.
        if (w == work.end()) w = work.insert(work.end(), Work{&*u, {}});
        w->channels.push_back(ref.channel);
    }
    MuteOutcome out = _run(work, mute);
    out.failed.insert(out.failed.end(), missing.failed.begin(), missing.failed.end());
    return out;
}

}  // namespace d73::rig
