#pragma once
// A channel's EQ as filter text: import (preview, or send paced as EQ-all) and export.

#include <string>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

// {"channel", "text", "apply"} -> {"ok", "bands", "notes", "sent"}, with "error" when ok
// is false. A text that cannot be the channel's EQ sends nothing.
nlohmann::ordered_json api_eq_import(AppContext& ctx, const nlohmann::json& body);
// The live preset's EQ of the channel in the query ("channel"), as configuration lines.
std::string api_eq_export(AppContext& ctx, const nlohmann::json& query);

}  // namespace d73::server
