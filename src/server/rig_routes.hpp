#pragma once
// The routes of the rig: the shows (list, new, open, save, save as, close), the open show and
// its units, the rig's summary, mute all and the groups. Each converts its fields and calls
// the rig's functions; bad input is a 400 with a message, and then nothing changes.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rig/unit_view.hpp"
#include "server/app.hpp"

namespace d73::server {

inline constexpr const char* LAST_SHOW_KEY = "show";

// Paths whose `unit` member names a unit of the show, not an address to route the request to.
bool is_rig_path(std::string_view path);

// The rig's units: the open show's, each with the session the program runs for its address;
// with no show open, every unit the program runs ("Unit 1" is the first).
std::vector<rig::RigUnit> rig_units(AppContext& ctx);

// Opens the show the settings record names as the last one; a show that cannot be read is
// logged and left closed.
void open_last_show(AppContext& ctx, const nlohmann::ordered_json& settings);

nlohmann::ordered_json api_shows(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_shows_new(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_shows_open(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_shows_save(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_shows_save_as(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_shows_close(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_show(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_show_units_add(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_show_units_change(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_show_units_remove(AppContext& ctx, const nlohmann::json& body);
// Bind: {id, address?} gives the show unit that address (when given) and compares the
// show's settings with the unit's by parameter; take puts the unit's settings into the
// show; send pushes the show's to the unit, paced as a preset file's push.
nlohmann::ordered_json api_show_bind(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_show_bind_take(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_show_bind_send(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_rig(AppContext& ctx, const nlohmann::json& body);
// {mute (default true), id (one unit of the rig; default every unit)} or {undo: true}, which
// unmutes exactly what the last mute changed. Answers muted (or unmuted), already, failed
// (unit and cause) and undo (how many outputs an undo would unmute now).
nlohmann::ordered_json api_mute_all(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups_add(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups_change(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups_remove(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups_trim(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups_mute(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_groups_polarity(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
