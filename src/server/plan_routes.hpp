#pragma once
// The routes of plans: a change of many values made first as a plan to look at, applied
// only on a second call naming its id, at most once, and undone by its inverse plan.

#include <nlohmann/json.hpp>

#include "plan/plan_book.hpp"
#include "server/app.hpp"

namespace d73::server {

// {"file": NAME} or {"backup": NAME}: the plan from what the request's unit holds now to
// that file's or backup's settings.
nlohmann::ordered_json api_plans_make(AppContext& ctx, const nlohmann::json& body);
// {"id"}: the plan, with its outcomes once applied.
nlohmann::ordered_json api_plans_show(AppContext& ctx, const nlohmann::json& body);
// {"id"}: the units read again, a stale plan refused, then each unit sent and read back.
nlohmann::ordered_json api_plans_apply(AppContext& ctx, const nlohmann::json& body);
// {"id"} of an applied plan: its inverse plan, to be applied as any plan.
nlohmann::ordered_json api_plans_undo(AppContext& ctx, const nlohmann::json& body);
// A plan of the request's unit to `target`, kept in the book, as the make route answers it.
// `ramp`: the time over which its channel gains move.
nlohmann::ordered_json plan_for_unit(AppContext& ctx, std::string source, plan::Target target,
                                     Seconds ramp = {});

// The plan of sending `preset` whole to the unit at `host` (empty: the request's), as a
// file's push or a backup's restore always sent it: every value it holds (`known`), changed
// or not. `source`: "file NAME", "backup NAME", "show unit ID"; a restore and a show's unit
// send `every_mix_level`. `mute_first`: the outputs sounding are muted while it goes.
nlohmann::ordered_json plan_to_send(AppContext& ctx, std::string source, const Preset& preset,
                                    const KnownBits& known, bool every_mix_level,
                                    const std::string& host = {}, bool mute_first = false);
// Applies the plan `id` made by plan_to_send for `kind` (its source: "file" or "backup" and
// a name, or a whole source), answering as a push does (ok, pushed, skipped, error) with
// the unit's outcome under "plan".
nlohmann::ordered_json apply_sent(AppContext& ctx, const nlohmann::json& id,
                                  const std::string& kind);

// Plan `id` applied at most once: its units read again, a stale plan refused (409 with
// "stale"), then each unit sent and read back.
std::vector<plan::UnitOutcome> apply_plan(AppContext& ctx, const std::string& id);

// The last plans applied, the latest first.
nlohmann::ordered_json api_plans(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
