#pragma once
// A route's refusal with its own status and JSON answer (a side of a comparison that
// cannot be read, for instance), as opposed to the ok-false answers with status 200.

#include <nlohmann/json.hpp>

#include "server/fields.hpp"

namespace d73::server {

struct RouteStatus : RouteError {
    RouteStatus(int status_code, const std::string& error)
        : RouteError(error), status(status_code), answer({{"ok", false}, {"error", error}}) {}
    int status;
    nlohmann::ordered_json answer;
};

}  // namespace d73::server
