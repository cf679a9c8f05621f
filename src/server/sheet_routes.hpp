#pragma once
// GET /api/sheet: the setup sheet of the unit a request names, with scope=all of every
// unit, or with show_file of a saved show's units (one section each), as PDF or CSV.

#include <string>

#include <nlohmann/json.hpp>

namespace d73::server {

struct AppContext;

// A file the route answers with, to be saved rather than shown.
struct Document {
    std::string bytes;
    std::string content_type;
    std::string filename;
};

// Query fields: format (pdf, the default, or csv), scope (unit, the default, or all),
// show (a name for the footers; a show file's own name by default), show_file (a show in the
// shows folder, by name; neither scope nor unit with it), temperature (°C, default 20),
// paper (a4 or letter).
Document api_sheet(AppContext& ctx, const nlohmann::json& query);

}  // namespace d73::server
