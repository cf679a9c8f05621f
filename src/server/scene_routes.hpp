#pragma once
// The routes of a unit's scenes, kept in the data folder: list, store from what the unit
// holds, recall as a plan (applied through /api/plans/apply), protect and remove.

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

nlohmann::ordered_json api_scenes(AppContext& ctx, const nlohmann::json& body);
// {"name", "scope"?: kinds (all), "channels"?: ["/inputs/0", ...] (all)}
nlohmann::ordered_json api_scenes_store(AppContext& ctx, const nlohmann::json& body);
// {"name", "ramp_seconds"?}: the plan of the recall, its channel gains moved over the ramp's
// time in steps of at most 6 dB.
nlohmann::ordered_json api_scenes_recall(AppContext& ctx, const nlohmann::json& body);
// {"name", "write_protected"} or {"kinds": the kinds a recall never changes}
nlohmann::ordered_json api_scenes_protect(AppContext& ctx, const nlohmann::json& body);
// {"name"}
nlohmann::ordered_json api_scenes_remove(AppContext& ctx, const nlohmann::json& body);

// Marks `name` the scene last recalled on `unit`, once its recall's plan went out.
void scene_recalled(const AppContext& ctx, const std::string& unit, const std::string& name);

}  // namespace d73::server
