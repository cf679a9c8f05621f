#pragma once
// The history's routes: its rows by time, unit, source and kind, a page at a time, as JSON
// or as a CSV file, with whether the history runs.

#include <string>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

// ?since, until (milliseconds since the epoch), unit, source, kind, limit (1-1000, 200),
// before (the `next` of the page before): {"ok", "history": {"running", "error"}, "events":
// [...] newest first, "next"} with next null on the last page.
nlohmann::ordered_json api_events(AppContext& ctx, const nlohmann::json& query);
// The same filters, every row they match (oldest first), as CSV.
std::string api_events_csv(AppContext& ctx, const nlohmann::json& query);

}  // namespace d73::server
