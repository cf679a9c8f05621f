/*
 * Applies one change to the members of a group and edits the groups of a show. change_members
 * sorts members by whether their unit is connected: connected units get the change over their
 * sessions, one thread each, and the others have it written into their settings in a copy of the
 * show. The outcome gathers counts and notes from both ways. The functions that add, change and
 * remove groups also return a new show and leave the one passed in alone.
 */
#include "rig/groups.hpp"

#include <algorithm>
#include <exception>
#include <map>

#include "protocol/encodings.hpp"
#include "prs/fields.hpp"
#include "prs/preset.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_writer.hpp"
#include "prs/text_forms.hpp"
#include "rig/at_once.hpp"
#include "rig/mute_all.hpp"
#include "session/dsp_connection.hpp"

namespace d73::rig {
namespace {

using ojson = nlohmann::ordered_json;

std::string _db_text(double db) {
    return (db > 0 ? "+" : "") + shortest_form(db) + " dB";
}

// The gain a trim of `db` gives from `from`, within the unit's range.
struct Trimmed {
    double to;
    bool clamped;
};
// A gain that lands exactly on a limit is not reported as clamped.
Trimmed _trim(double from, double db) {
    const double wanted = from + db;
    const double to = std::clamp(wanted, GAIN_MIN_DB, GAIN_MAX_DB);
    return {to, to != wanted};
}

// `unit` points into the caller's list of units, which must outlive the work.
struct MemberWork {
    const RigUnit* unit = nullptr;
    std::vector<int> channels;
};

// Filled by one thread alone and merged once all have ended.
struct UnitResult {
    int changed = 0;
    std::vector<MemberNote> clamped, failed;
};

UnitResult _live(const RigUnit& u, const std::vector<int>& channels, const GroupChange& change) {
    UnitResult r;
    const UnitView view = view_of(*u.dsp);
    for (int ch : channels) {
        const std::string label = channel_label(ch);
        // The try is inside the loop, so a channel that fails is noted and the next one still gets
        // its turn.
        try {
            bool sent = false;
            switch (change.action) {
                case GroupAction::trim: {
                    const auto from = channel_gain_db(view, ch);
                    // A trim is relative, so without a known gain there is nothing to add to.
                    // `continue` goes on to the next channel; a `break` would only leave the
                    // switch and add a second failure note below.
                    if (!from) {
                        r.failed.push_back({u.name, label, "its gain has not been read"});
                        continue;
                    }
                    const Trimmed t = _trim(*from, change.db);
                    sent = u.dsp->set_gain(ch, t.to);
                    // Noted only when sent, so a channel that failed does not show up as clamped
                    // too.
                    if (sent && t.clamped) r.clamped.push_back({u.name, label, _db_text(t.to)});
                    break;
                }
                case GroupAction::mute:
                    sent = u.dsp->set_mute(ch, change.on);
                    break;
                case GroupAction::polarity:
                    sent = u.dsp->set_phase(ch, change.on);
                    break;
            }
            if (sent)
                ++r.changed;
            else
                r.failed.push_back({u.name, label, NOT_CONNECTED_CAUSE});
        } catch (const std::exception& e) {
            r.failed.push_back({u.name, label, e.what()});
        }
    }
    return r;
}

// The member changed in the show's settings of its unit.
void _in_show(ShowUnit& unit, int ch, const GroupChange& change, GroupOutcome& out) {
    // Channels 0 to 3 are inputs and those from 4 on are outputs counted from 0 again: channel 6
    // is output slot 2.
    const bool is_output = ch >= 4;
    const int slot = is_output ? ch - 4 : ch;
    // The edit is made in `prs` and stored back at the end, so an exception on the way leaves the
    // unit's settings unchanged.
    PrsFile prs = PrsFile::from_bytes(unit.settings);
    switch (change.action) {
        case GroupAction::trim: {
            // The image starts IMAGE_SHIFT bytes into the settings, and decode_preset wants the
            // image alone.
            const Preset preset = decode_preset(
                ByteView(unit.settings.data(), unit.settings.size()).subspan(IMAGE_SHIFT));
            // Inputs and outputs are different types; the cast to their common base lets both arms
            // give one reference into `preset` without a copy.
            const Channel& c =
                is_output
                    ? static_cast<const Channel&>(preset.outputs[static_cast<std::size_t>(slot)])
                    : preset.inputs[static_cast<std::size_t>(slot)];
            const Trimmed t = _trim(gain_db_of(c.gain), change.db);
            prs.set_gain(is_output, slot, t.to);
            if (t.clamped) out.clamped.push_back({unit.name, channel_label(ch), _db_text(t.to)});
            break;
        }
        case GroupAction::mute:
            prs.set_mute(is_output, slot, change.on);
            break;
        case GroupAction::polarity:
            prs.set_polarity(is_output, slot, change.on);
            break;
    }
    // Stored before the next member is handled, so several channels of one unit build on each
    // other.
    unit.settings = std::move(prs.buf);
    ++out.in_show;
}

bool _live_unit(const RigUnit* u) {
    return u && u->dsp && u->dsp->connected();
}

}  // namespace

Show add_group(const Show& show, Group group) {
    if (find_group(show, group.name))
        throw ShowError("a group named '" + group.name + "' exists already");
    Show out = show;
    out.groups.push_back(std::move(group));
    // The check runs on the finished copy, so a show it refuses never reaches the caller.
    check_show(out);
    return out;
}

// `name` is the group's present name; the new group takes over its position in the list and may
// bring another name.
Show change_group(const Show& show, const std::string& name, Group group) {
    Show out = show;
    const auto it = std::find_if(out.groups.begin(), out.groups.end(),
                                 [&](const Group& g) { return g.name == name; });
    if (it == out.groups.end()) throw ShowError("no group named '" + name + "'");
    *it = std::move(group);
    check_show(out);
    return out;
}

Show remove_group(const Show& show, const std::string& name) {
    Show out = show;
    const auto it = std::find_if(out.groups.begin(), out.groups.end(),
                                 [&](const Group& g) { return g.name == name; });
    if (it == out.groups.end()) throw ShowError("no group named '" + name + "'");
    out.groups.erase(it);
    return out;
}

GroupOutcome change_members(const Show& show, const Group& group, const std::vector<RigUnit>& units,
                            const GroupChange& change) {
    // std::clamp would let NaN through and turn an infinity into a limit gain, so both are refused
    // before any unit is touched. Mute and polarity do not use `db`.
    if (change.action == GroupAction::trim && !std::isfinite(change.db))
        throw ShowError("trim: not a number of dB");
    GroupOutcome out;
    std::vector<MemberWork> live;
    // Keyed by id because an offline member's unit may not be in `units` at all.
    std::map<std::string, std::vector<int>> offline;  // by unit id, in member order
    for (const auto& m : group.members) {
        const auto u = std::find_if(units.begin(), units.end(),
                                    [&](const RigUnit& x) { return x.id == m.unit; });
        const RigUnit* unit = u == units.end() ? nullptr : &*u;
        if (_live_unit(unit)) {
            // Members of one unit are collected in one entry, so a unit gets one thread and its
            // channels go out in member order.
            auto w = std::find_if(live.begin(), live.end(),
                                  [&](const MemberWork& x) { return x.unit == unit; });
            if (w == live.end()) w = live.insert(live.end(), MemberWork{unit, {}});
            w->channels.push_back(m.channel);
        } else {
            offline[m.unit].push_back(m.channel);
        }
    }

    // Sized before the threads start, so each writes only its own slot and no lock is needed;
    // at_once returns after all have ended, which makes the merge below free of races.
    std::vector<UnitResult> results(live.size());
    at_once(live.size(),
            [&](std::size_t k) { results[k] = _live(*live[k].unit, live[k].channels, change); });
    for (auto& r : results) {
        out.changed += r.changed;
        out.clamped.insert(out.clamped.end(), r.clamped.begin(), r.clamped.end());
        out.failed.insert(out.failed.end(), r.failed.begin(), r.failed.end());
    }

    // out.show is set only when some member was offline. A member whose unit is not in the show
    // either changes nothing and is not counted in in_show.
    if (!offline.empty()) {
        Show edited = show;
        for (auto& unit : edited.units) {
            const auto it = offline.find(unit.id);
            if (it == offline.end()) continue;
            for (int ch : it->second) _in_show(unit, ch, change, out);
        }
        out.show = std::move(edited);
    }
    return out;
}

// The edited show is not part of this JSON; a caller has to take it from the outcome itself. Both
// lists have the same shape, but the note is the gain reached in one and the reason in the other.
ojson to_json(const GroupOutcome& outcome) {
    const auto notes = [](const std::vector<MemberNote>& list, const char* key) {
        ojson out = ojson::array();
        for (const auto& n : list)
            out.push_back({{"unit", n.unit}, {"channel", n.channel}, {key, n.note}});
        return out;
    };
    return {{"changed", outcome.changed},
            {"in_show", outcome.in_show},
            {"clamped", notes(outcome.clamped, "stopped_at")},
            {"failed", notes(outcome.failed, "cause")}};
}

}  // namespace d73::rig
