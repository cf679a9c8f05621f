#pragma once
// The preset library: list, load, push and save preset files of the data directory.
// Failures are answered with ok false and an error, as the page shows them.

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

inline constexpr const char* NO_TEMPLATE_MESSAGE =
    "no template .prs available \xE2\x80\x94 open a preset first";

nlohmann::ordered_json api_prs_list(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_prs_load(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_prs_push(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_prs_save(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
