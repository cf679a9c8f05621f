/*
 * Makes plans of what units are to be sent, keeps them in the context's plan book under an id, and
 * applies, undoes or lists them by that id. The makers resolve a wanted preset from a file, a
 * backup, a channel copy or a caller, have plan::plan_from_unit set it against each unit's
 * session, and add the finished units to the book as one plan. The sending in this code starts in
 * apply_plan, which claims the plan, runs it and records the outcomes; api_plans_apply and
 * apply_sent both go through it. Failures mostly leave as RouteStatus: 400 for a malformed
 * request, 404 for something unknown, 409 for a state that forbids the step, 422 for an unreadable
 * file.
 */
#include "server/plan_routes.hpp"

#include <algorithm>

#include "plan/apply.hpp"
#include "plan/channel_copy.hpp"
#include "protocol/rounding.hpp"
#include "prs/difference_json.hpp"
#include "prs/prs_parser.hpp"
#include "prs/unread_record.hpp"
#include "server/backups.hpp"
#include "server/long_operation.hpp"
#include "server/preset_push.hpp"
#include "server/prs_library.hpp"
#include "server/route_status.hpp"
#include "server/scene_routes.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"
#include "session/unit_event.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

// The pauses come from the same ctx.pacing that _send hands to push_preset, so planning and
// sending go by one set of numbers. The frame gap is that of the request's own session, also when
// the plan is for another unit.
plan::Pacing _pacing(const AppContext& ctx) {
    const RoutePacing& p = ctx.pacing;
    plan::Pacing out;
    out.command = p.push_command_pause;
    out.frame_gap = ctx.dsp.timing().frame_gap;
    out.before_links = p.push_before_links;
    out.link_group = p.push_link_group_pause;
    out.link_config = p.push_link_config_pause;
    return out;
}

// The request's own unit, or another of the list.
plan::Find _find(AppContext& ctx) {
    // The request's own unit is tried first and needs no registry, so it is found even when
    // ctx.units is null. An empty Reach has a null dsp, which the callers here test before using
    // it. The lambda holds ctx by reference and must not outlive it.
    return [&ctx](const std::string& unit) -> plan::Reach {
        if (address_key(unit) == address_key(ctx.address->host()))
            return {&ctx.dsp, nullptr, ctx.address->name()};
        if (ctx.units)
            if (auto u = ctx.units->find(unit)) return {&u->dsp(), u, u->name()};
        return {};
    };
}

// How messages name a plan's unit: its name and address, as everywhere.
std::string _label_of(const AppContext& ctx, const std::string& host) {
    if (ctx.address->host() == host) return ctx.address->label();
    if (ctx.units)
        if (const auto unit = ctx.units->find(host)) return unit->label();
    // A host found in neither place stands for itself, so a message about an unknown unit still
    // names it.
    return host;
}

// Each unit's commands sent are noted in the plan book as they go, for whoever shows the plan
// while it is applied.
plan::Send _send(AppContext& ctx, const plan::Plan& p) {
    return [&ctx, &p](DSPConnection& dsp, const plan::UnitPlan& u) {
        // A target with a sender of its own bypasses push_preset, and with it the progress notes
        // made below.
        if (u.target.send_by) return u.target.send_by(dsp);
        // The unit's index comes from its position in memory, so `u` must be an element of p.units
        // and not a copy: for the third unit the difference is 2, and its progress goes into slot
        // 2.
        const auto k = static_cast<std::size_t>(&u - p.units.data());
        const ojson answer =
            push_preset(dsp, u.target.preset, ctx.pacing, _label_of(ctx, u.unit),
                        u.target.every_mix_level ? MixLevels::all : MixLevels::routed,
                        plan::left_out_of_send(u),
                        [&](long long sent) { ctx.plans->note_sent(p.id, k, sent); });
        plan::Sent sent;
        sent.ok = answer.value("ok", false);
        sent.error = answer.value("error", std::string());
        if (const auto it = answer.find("pushed"); it != answer.end()) sent.sent = *it;
        // The skipped list is passed on for a target sent whole; for any other, sent.skipped keeps
        // its default.
        if (u.target.whole) sent.skipped = answer.value("skipped", ojson::array());
        return sent;
    };
}

// One decimal is kept for display: 12.34 s is shown as 12.3.
double _seconds(Seconds s) {
    return round_to(s.count(), 1);
}

std::string _state_name(plan::PlanState s) {
    switch (s) {
        case plan::PlanState::made:
            return "made";
        case plan::PlanState::applying:
            return "applying";
        case plan::PlanState::applied:
            return "applied";
        case plan::PlanState::stale:
            break;
    }
    return "stale";
}

// The outputs a mute-first send holds muted, as the page counts them: "Out 1".
ojson _held_json(const plan::UnitPlan& u) {
    ojson list = ojson::array();
    for (std::size_t j : u.held_muted) list.push_back("Out " + std::to_string(j + 1));
    return list;
}

// A change whose old value was not read is still listed and counted; not_known says how many of
// the count are of that sort. Five changes, two of them from an unread value, give count 5 and
// not_known 2.
ojson _unit_json(const plan::UnitPlan& u) {
    ojson changes = ojson::array();
    long long not_known = 0;
    for (const auto& c : u.changes) {
        ojson j = {{"path", c.path},
                   {"what", c.what},
                   {"from", shown_json(c.from)},
                   {"to", shown_json(c.to)}};
        if (!c.units.empty()) j["units"] = c.units;
        if (std::holds_alternative<std::monostate>(c.from)) ++not_known;
        changes.push_back(std::move(j));
    }
    ojson kept = ojson::array();
    for (const auto& k : u.kept) kept.push_back({{"path", k.path}, {"why", k.why}});
    return {{"unit", u.unit},
            {"count", u.changes.size()},
            {"not_known", not_known},
            {"commands", u.commands},
            {"seconds", _seconds(u.time)},
            {"ramp_seconds", _seconds(u.ramp)},
            {"raises", plan::raises_levels(u)},
            {"muted_first", _held_json(u)},
            {"changes", std::move(changes)},
            {"kept", std::move(kept)}};
}

// The members error, not_taken and sent appear when they hold something, so a reader must test for
// them. In not_taken the two sides of a difference are labelled "unit" and "sent".
ojson _outcome_json(const plan::UnitOutcome& o) {
    ojson j = {{"unit", o.unit}, {"result", plan::outcome_name(o.outcome)}};
    if (!o.error.empty()) j["error"] = o.error;
    if (!o.not_taken.empty()) {
        ojson list = ojson::array();
        for (const auto& d : o.not_taken) list.push_back(difference_json(d, "unit", "sent"));
        j["not_taken"] = std::move(list);
    }
    if (!o.sent.is_null()) j["sent"] = o.sent;
    return j;
}

ojson _plan_json(const plan::Plan& p) {
    ojson units = ojson::array();
    std::size_t count = 0;
    Seconds time{};
    for (const auto& u : p.units) {
        units.push_back(_unit_json(u));
        count += u.changes.size();
        // The total adds the unrounded times and is rounded once at the end, so it can differ from
        // the sum of the units' shown seconds: two units of 1.04 s each show 1.0, while the plan
        // shows 2.1.
        time += u.time;
    }
    ojson j = {{"id", p.id},
               {"source", p.source},
               {"made", p.made},
               {"state", _state_name(p.state)},
               {"count", count},
               {"seconds", _seconds(time)},
               {"units", std::move(units)}};
    // The state decides the shape of the answer: progress is there while the plan is applying,
    // applied and outcomes once it has been applied, and neither for a plan that is made or stale.
    if (p.state == plan::PlanState::applying) {
        ojson progress = ojson::array();
        // Units and sent counts pair up by index, and the loop ends with the shorter of the two
        // lists.
        for (std::size_t k = 0; k < p.units.size() && k < p.sent.size(); ++k)
            progress.push_back({{"unit", p.units[k].unit},
                                {"sent", p.sent[k]},
                                {"commands", p.units[k].commands}});
        j["progress"] = std::move(progress);
    }
    if (p.state == plan::PlanState::applied) {
        j["applied"] = p.applied;
        ojson outcomes = ojson::array();
        for (const auto& o : p.outcomes) outcomes.push_back(_outcome_json(o));
        j["outcomes"] = std::move(outcomes);
    }
    return j;
}

// An empty id is refused before the plan book is asked, so a 404 from _plan means an id was given
// but no plan has it.
std::string _id(const nlohmann::json& body) {
    const std::string id = text_field(body, "id");
    if (id.empty()) throw RouteStatus(400, "'id' must name a plan");
    return id;
}

// The caller gets shared ownership, so the plan it works on stays alive for as long as it holds
// the pointer, whatever the book does meanwhile. A null result is turned into the 404 here, so
// callers may dereference without a test.
std::shared_ptr<const plan::Plan> _plan(AppContext& ctx, const std::string& id) {
    auto p = ctx.plans->find(id);
    if (!p) throw RouteStatus(404, "no such plan: " + id);
    return p;
}

// What the request asks the unit to hold, and the plan's source.
std::pair<plan::Target, std::string> _target(AppContext& ctx, const nlohmann::json& body) {
    plan::Target target;
    std::filesystem::path path;
    std::string source;
    // When a body names both, the file is taken and the backup is not looked at.
    if (const auto* file = find(body, "file")) {
        // A member that is no string, a name reduce_name refuses and a name without an entry all
        // end in the same 404. The source then carries the reduced name, not the text that was
        // sent.
        const auto name = file->is_string() ? reduce_name(file->get<std::string>()) : std::nullopt;
        const auto entry = name ? existing_entry(ctx.data_dir, *name) : std::nullopt;
        if (!entry) throw RouteStatus(404, "file not found");
        path = *entry;
        source = "file " + *name;
    } else if (const auto* backup = find(body, "backup")) {
        const auto entry = backup->is_string()
                               ? backup_path(ctx.data_dir, backup->get<std::string>())
                               : std::nullopt;
        if (!entry) throw RouteStatus(404, "backup not found");
        path = *entry;
        source = "backup " + backup->get<std::string>();
        // A backup is restored with every mix level, which _send turns into MixLevels::all; a file
        // keeps the default and is sent with the choice that follows from it.
        target.every_mix_level = true;
        target.unknown_why = "not read from the unit when the backup was made";
    } else {
        throw RouteStatus(400, "name a \"file\" or a \"backup\" to plan");
    }
    // Reading the preset and reading which values are known share one try, so a failure of either
    // becomes a 422 carrying the reader's own message.
    try {
        target.preset = read_preset(path).preset;
        // A file saved from a partial read holds values that are no unit's: never sent.
        target.known = file_known(path);
    } catch (const std::exception& e) {
        throw RouteStatus(422, e.what());
    }
    return {std::move(target), std::move(source)};
}

// The units a plan is for: `units` (a file only), or the request's own unit.
std::vector<std::string> _units(AppContext& ctx, const nlohmann::json& body) {
    const auto* list = find(body, "units");
    // Without a list the plan is for the request's own unit, so the result holds at least one
    // address in either case.
    if (!list) return {ctx.address->host()};
    if (find(body, "backup")) throw RouteStatus(400, "a backup is one unit's: name no \"units\"");
    if (!list->is_array() || list->empty())
        throw RouteStatus(400, "'units' must list the units' addresses");
    std::vector<std::string> units;
    for (const auto& u : *list) {
        if (!u.is_string()) throw RouteStatus(400, "'units' must list the units' addresses");
        const std::string host = u.get<std::string>();
        // Addresses are compared by address_key and not by their text, so two spellings with one
        // key are refused as a duplicate. The address itself is kept as it was sent.
        if (std::any_of(units.begin(), units.end(),
                        [&](const std::string& h) { return address_key(h) == address_key(host); }))
            throw RouteStatus(400, "unit " + host + " is listed twice");
        units.push_back(host);
    }
    return units;
}

// The source a plan's frames carry into the history: a file's push, a backup's restore, a
// scene's recall, an undo, or another plan (a show's unit sent, a file to several units).
ChangeSource _change_source(const plan::Plan& p) {
    // The source is split at its first space, so names may hold spaces: "file Main Hall.prs" gives
    // the kind "file" and the rest "Main Hall.prs". A source without a space is all kind, and its
    // rest is empty.
    const auto space = p.source.find(' ');
    const std::string kind = p.source.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : p.source.substr(space + 1);
    if (kind == "file") return {Source::push, rest};
    if (kind == "backup") return {Source::restore, rest};
    if (kind == "scene") return {Source::scene, rest};
    if (kind == "undo") return {Source::undo, "plan " + rest};
    // Sources of other kinds, such as a "copy ..." made by _copy_plan, keep their whole text here,
    // since the kind alone would not say what was sent.
    return {Source::plan, p.source};
}

// What an address change asks about while the plan is sent.
std::string _operation(const plan::Plan& p) {
    // rfind with position 0 can match at the start only, which makes it a prefix test. The space
    // in the prefix keeps a longer first word that merely begins with "file" from matching.
    if (p.source.rfind("file ", 0) == 0) return "push";
    if (p.source.rfind("backup ", 0) == 0) return "restore";
    if (p.source.rfind("show ", 0) == 0) return "push";
    if (p.source.rfind("scene ", 0) == 0) return "recall";
    return "plan";
}

// {"from": {"unit"?, "channel"}, "to": [{"unit"?, "channel"}], "kinds": [...]}: a channel's
// chosen kinds onto channels of its side on any units of the list, one plan.
ojson _copy_plan(AppContext& ctx, const nlohmann::json& copy) {
    // A side without a "unit", or with one that is no string, means the request's own unit; a
    // "channel" has no such default and its absence is a 400.
    const auto unit_of = [&](const nlohmann::json& side) {
        const auto* u = find(side, "unit");
        return u && u->is_string() ? u->get<std::string>() : ctx.address->host();
    };
    const auto channel_of = [](const nlohmann::json& side) {
        const auto* c = find(side, "channel");
        if (!c || !c->is_string()) throw RouteStatus(400, "a copy names each \"channel\"");
        return c->get<std::string>();
    };
    const auto* from = find(copy, "from");
    const auto* to = find(copy, "to");
    const auto* kinds = find(copy, "kinds");
    if (!from || !from->is_object() || !to || !to->is_array() || to->empty() || !kinds ||
        !kinds->is_array() || kinds->empty())
        throw RouteStatus(400, "a copy needs \"from\", a list \"to\" and a list \"kinds\"");
    std::vector<plan::Kind> chosen;
    // One unknown kind refuses the whole copy, rather than leaving out part of what was asked.
    for (const auto& k : *kinds) {
        const auto kind = k.is_string() ? plan::kind_from_name(k.get<std::string>()) : std::nullopt;
        if (!kind) throw RouteStatus(400, "no kind " + k.dump());
        chosen.push_back(*kind);
    }
    const std::string source_unit = unit_of(*from), channel = channel_of(*from);
    const plan::Find reach_of = _find(ctx);
    const plan::Reach source = reach_of(source_unit);
    if (!source.dsp) throw RouteStatus(404, "no unit at " + source_unit + " in the list");
    // The source is read once, before the destinations are looked at, so all of them are given
    // values from the same moment.
    const auto live = source.dsp->live_preset();
    if (!live)
        throw RouteStatus(
            409, "the settings of " + _label_of(ctx, source_unit) + " have not been read yet");
    // What was never read from the unit copied from has no value to copy.
    for (const auto& path : live->unread.paths) {
        const auto kind = plan::kind_of(path);
        // An unread value stops the copy when it lies under the copied channel and is of a chosen
        // kind; other gaps in the source do not matter. The slash ends the channel's name: for a
        // channel "In 1" the prefix "In 1/" does not match "In 10/gain".
        if (path.rfind(channel + "/", 0) == 0 && kind &&
            std::find(chosen.begin(), chosen.end(), *kind) != chosen.end())
            throw RouteStatus(409, "not copied: " + path + " on " + _label_of(ctx, source_unit) +
                                       " was not read from the unit");
    }
    // The destinations by unit, in the order given.
    std::vector<std::pair<std::string, std::vector<std::string>>> by_unit;
    for (const auto& d : *to) {
        const std::string unit = unit_of(d);
        // Destinations on one unit are gathered into one entry, since copy_target takes all of a
        // unit's channels together. Channel 1 on unit A, 2 on B and 3 on A become A with 1 and 3,
        // then B with 2. The first spelling of an address is the one kept.
        auto it = std::find_if(by_unit.begin(), by_unit.end(), [&](const auto& e) {
            return address_key(e.first) == address_key(unit);
        });
        if (it == by_unit.end()) it = by_unit.insert(by_unit.end(), {unit, {}});
        it->second.push_back(channel_of(d));
    }
    std::vector<plan::UnitPlan> units;
    for (const auto& [unit, channels] : by_unit) {
        const plan::Reach reach = reach_of(unit);
        if (!reach.dsp) throw RouteStatus(404, "no unit at " + unit + " in the list");
        const auto now = reach.dsp->live_preset();
        if (!now)
            throw RouteStatus(
                409, "the settings of " + _label_of(ctx, unit) + " have not been read yet");
        plan::Target target;
        try {
            // The last argument says whether source and destination are the same unit, judged by
            // address_key so that the spelling does not matter. A combination copy_target rejects
            // with invalid_argument is the request's mistake, hence the 400.
            target = plan::copy_target(live->preset, channel, now->preset, channels, chosen,
                                       address_key(unit) == address_key(source_unit));
        } catch (const std::invalid_argument& e) {
            throw RouteStatus(400, e.what());
        }
        // plan_from_unit is given the session and not the preset held in `now`, so its empty
        // result is checked in its own right.
        auto made = plan::plan_from_unit(*reach.dsp, unit, std::move(target), _pacing(ctx));
        if (!made)
            throw RouteStatus(
                409, "the settings of " + _label_of(ctx, unit) + " have not been read yet");
        units.push_back(std::move(*made));
    }
    const std::string named = "copy " + channel + " of " + _label_of(ctx, source_unit);
    // The plan enters the book after the loop has finished with every destination, so a copy that
    // fails on the second unit leaves no half-made plan behind.
    return {{"ok", true}, {"plan", _plan_json(*ctx.plans->add(named, std::move(units)))}};
}

}  // namespace

// Runs a plan from claim to record. The id is looked up first, then begin_apply either claims the
// plan or gives the reason it cannot run, which becomes a 409 before anything is announced or
// sent.
std::vector<plan::UnitOutcome> apply_plan(AppContext& ctx, const std::string& id) {
    const auto p = _plan(ctx, id);
    if (auto refused = ctx.plans->begin_apply(id)) throw RouteStatus(409, *refused);
    // Both scopes are named locals and so last until the function returns or throws. They must
    // stand before apply_units: the first gives the frames their source, the second lets an
    // address change see that the operation is running.
    SourceScope source(_change_source(*p));
    const LongOperations::Scope running(*ctx.running, _operation(*p));
    auto result = plan::apply_units(p->units, _find(ctx), _send(ctx, *p));
    // A refusal marks the plan stale in the book and answers 409 with the "stale" details beside
    // the error, so the caller can show what no longer fits.
    if (auto* refused = std::get_if<plan::Refused>(&result)) {
        ctx.plans->refuse_stale(id);
        RouteStatus status(409, refused->error);
        status.answer["stale"] = refused->stale;
        throw status;
    }
    auto& outcomes = std::get<std::vector<plan::UnitOutcome>>(result);
    // For a scene plan, the units that were reached are noted as having recalled it, also those
    // whose outcome is not a full success. Cutting the six characters of "scene " from "scene
    // Opening" leaves the name "Opening".
    if (constexpr std::string_view scene = "scene "; p->source.rfind(scene, 0) == 0)
        for (const auto& o : outcomes)
            if (o.outcome != plan::Outcome::not_reachable)
                scene_recalled(ctx, o.unit, p->source.substr(scene.size()));
    ctx.plans->finish_apply(id, outcomes);
    return outcomes;
}

// A "copy" member takes the request over entirely. Otherwise the units are checked before the file
// or backup is read, so a bad unit list is reported first.
ojson api_plans_make(AppContext& ctx, const nlohmann::json& body) {
    if (const auto* copy = find(body, "copy")) return _copy_plan(ctx, *copy);
    const auto hosts = _units(ctx, body);
    auto [target, source] = _target(ctx, body);
    target.mute_first = truth_field(body, "mute_first", false);
    // From here on this local hides the find() that looks up members of a body, so such lookups
    // have to come before it.
    const plan::Find find = _find(ctx);
    std::vector<plan::UnitPlan> units;
    for (const auto& host : hosts) {
        const plan::Reach reach = find(host);
        if (!reach.dsp) throw RouteStatus(404, "no unit at " + host + " in the list");
        // The target is passed by copy and not moved, because the next host needs it whole.
        auto unit = plan::plan_from_unit(*reach.dsp, host, target, _pacing(ctx));
        if (!unit)
            throw RouteStatus(409,
                              "the settings of the unit at " + host + " have not been read yet");
        units.push_back(std::move(*unit));
    }
    return {{"ok", true},
            {"plan", _plan_json(*ctx.plans->add(std::move(source), std::move(units)))}};
}

ojson plan_for_unit(AppContext& ctx, std::string source, plan::Target target, Seconds ramp) {
    auto unit = plan::plan_from_unit(ctx.dsp, ctx.address->host(), std::move(target), _pacing(ctx));
    if (!unit) throw RouteStatus(409, "the unit's settings have not been read yet");
    unit->ramp = ramp;
    // The ramp is part of the shown duration as well as shown by itself: 4 s of commands with a 10
    // s ramp give seconds 14 and ramp_seconds 10.
    unit->time += ramp;
    std::vector<plan::UnitPlan> units;
    units.push_back(std::move(*unit));
    return {{"ok", true},
            {"plan", _plan_json(*ctx.plans->add(std::move(source), std::move(units)))}};
}

ojson api_plans_show(AppContext& ctx, const nlohmann::json& body) {
    return {{"ok", true}, {"plan", _plan_json(*_plan(ctx, _id(body)))}};
}

// Here ok says that the plan was run, not that each unit took it; how a unit fared stands in its
// own entry of "units". A plan that could not be run throws from apply_plan instead.
ojson api_plans_apply(AppContext& ctx, const nlohmann::json& body) {
    const std::string id = _id(body);
    ojson list = ojson::array();
    for (const auto& o : apply_plan(ctx, id)) list.push_back(_outcome_json(o));
    return {{"ok", true}, {"id", id}, {"units", std::move(list)}};
}

// Makes a plan for one unit that apply_sent can later send; an empty host means the request's own
// unit. A unit that is not connected is an ordinary answer with ok false, while settings not yet
// read throw a 409.
ojson plan_to_send(AppContext& ctx, std::string source, const Preset& preset,
                   const KnownBits& known, bool every_mix_level, const std::string& host,
                   bool mute_first) {
    const std::string at = host.empty() ? ctx.address->host() : host;
    const plan::Reach reach = _find(ctx)(at);
    if (!reach.dsp || !reach.dsp->connected())
        return {{"ok", false},
                {"error", _label_of(ctx, at) + " is not connected: nothing was sent"}};
    plan::Target target;
    target.preset = preset;
    target.known = known;
    // A whole target makes _send pass on the skipped list, which apply_sent puts into its answer.
    target.whole = true;
    target.every_mix_level = every_mix_level;
    target.mute_first = mute_first;
    if (every_mix_level) target.unknown_why = "not read from the unit when the backup was made";
    auto unit = plan::plan_from_unit(*reach.dsp, at, std::move(target), _pacing(ctx));
    if (!unit)
        throw RouteStatus(409, "the settings of " + _label_of(ctx, at) + " have not been read yet");
    std::vector<plan::UnitPlan> units;
    units.push_back(std::move(*unit));
    return {{"ok", true},
            {"plan", _plan_json(*ctx.plans->add(std::move(source), std::move(units)))}};
}

ojson apply_sent(AppContext& ctx, const nlohmann::json& id, const std::string& kind) {
    if (!id.is_string() || id.get<std::string>().empty())
        throw RouteStatus(400, "'plan' must name a plan");
    const std::string name = id.get<std::string>();
    const auto p = _plan(ctx, name);
    // The source must be the kind itself or start with it and a space: "file" accepts "file a.prs"
    // but not "files a". One unit is required because the answer below describes a single outcome.
    // Both are checked before apply_plan, so a plan of another route is refused while still
    // unclaimed.
    if ((p->source != kind && p->source.rfind(kind + " ", 0) != 0) || p->units.size() != 1)
        throw RouteStatus(409, "plan " + name + " is not one of this route's");
    const auto outcomes = apply_plan(ctx, name);
    const plan::UnitOutcome& o = outcomes.front();
    // ok turns false for a unit that could not be reached and for no other outcome; anything else
    // that went wrong shows in error and in the plan's result.
    ojson answer = {{"ok", o.outcome != plan::Outcome::not_reachable}};
    if (!o.error.empty()) answer["error"] = o.error;
    // Null becomes an empty object or list, so both members are there whatever the outcome was.
    answer["pushed"] = o.sent.is_null() ? ojson::object() : o.sent;
    answer["skipped"] = o.skipped.is_null() ? ojson::array() : o.skipped;
    answer["plan"] = _outcome_json(o);
    answer["plan"]["id"] = name;
    return answer;
}

// An undo is a plan of its own that goes into the book and waits to be applied like any other.
// Once applied it passes the same state test, so an undo can itself be undone.
ojson api_plans_undo(AppContext& ctx, const nlohmann::json& body) {
    const std::string id = _id(body);
    const auto p = _plan(ctx, id);
    if (p->state != plan::PlanState::applied)
        throw RouteStatus(409, "only an applied plan can be undone");
    std::vector<std::string> missing;
    auto units = plan::undo_units(*p, _find(ctx), _pacing(ctx), missing);
    // Units that cannot be reached are left out and named in not_reachable; the request fails when
    // no unit remains.
    if (units.empty()) throw RouteStatus(409, "none of the plan's units can be reached");
    ojson answer = {{"ok", true},
                    {"plan", _plan_json(*ctx.plans->add("undo " + id, std::move(units)))}};
    if (!missing.empty()) answer["not_reachable"] = missing;
    return answer;
}

// Lists the applied plans in short form, with counts in place of the changes themselves;
// api_plans_show gives those by id.
ojson api_plans(AppContext& ctx, const nlohmann::json&) {
    ojson list = ojson::array();
    for (const auto& p : ctx.plans->applied()) {
        ojson units = ojson::array();
        std::size_t count = 0;
        for (std::size_t k = 0; k < p->units.size(); ++k) {
            const auto& u = p->units[k];
            count += u.changes.size();
            ojson j = {{"unit", u.unit}, {"count", u.changes.size()}};
            // Outcomes belong to units by index; a unit without one is listed without a result.
            if (k < p->outcomes.size()) j["result"] = plan::outcome_name(p->outcomes[k].outcome);
            units.push_back(std::move(j));
        }
        list.push_back({{"id", p->id},
                        {"applied", p->applied},
                        {"source", p->source},
                        {"count", count},
                        {"units", std::move(units)}});
    }
    return {{"plans", std::move(list)}};
}

}  // namespace d73::server
