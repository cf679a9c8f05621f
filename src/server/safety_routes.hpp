#pragma once
// The routes of the safety net: compare any two sets of settings, the backups of the unit
// and their restore, and the verify of the unit's memory against what was sent.

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

// {"a", "b"}: each "unit", a preset file of the data directory or "backups/NAME". Answers
// ok true and the differences; a side that cannot be read is a client error (RouteStatus).
nlohmann::ordered_json api_compare(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_backups(AppContext& ctx, const nlohmann::json& body);
// {"name"}: pushed as /api/prs/push pushes a file, with its answer.
nlohmann::ordered_json api_backups_restore(AppContext& ctx, const nlohmann::json& body);
// {} reads the unit back and compares; {"resend": true} sends the listed differences again.
nlohmann::ordered_json api_verify(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_verify_listed(AppContext& ctx, const nlohmann::json& body);
// {"what"} dismisses one listed difference, {} all of them.
nlohmann::ordered_json api_verify_dismiss(AppContext& ctx, const nlohmann::json& body);

// The settings record's switches for the session: check_after_edits (default true) and the
// backup after every handshake.
void install_safety_net(AppContext& ctx, const nlohmann::ordered_json& settings);

}  // namespace d73::server
