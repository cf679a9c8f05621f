#pragma once
// Why a unit did not take what a route sent, in words that name the unit: every `ok: false`
// of a control route carries one as its `error`.

#include <string>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

// "Unit 2 (127.0.0.2) is not connected (not reachable)", or, with the unit connected,
// "Unit 2 (127.0.0.2) did not take the command: {the last failure}".
std::string unit_failure(const AppContext& ctx);

// `answer` with ok false and the failure as its error.
nlohmann::ordered_json failed_answer(const AppContext& ctx, nlohmann::ordered_json answer = {});

// ok true, or ok false with the failure.
nlohmann::ordered_json sent_answer(const AppContext& ctx, bool ok);

}  // namespace d73::server
