#pragma once
// The session's typed records as the API answers them: /api/state, /api/meters,
// /api/connection.

#include <nlohmann/json.hpp>

#include "session/connection_watch.hpp"
#include "session/live_state.hpp"

namespace d73::server {

nlohmann::ordered_json to_json(const Meters& meters);
// Every member that rests on an unread place is null, and `unread` lists the places.
nlohmann::ordered_json to_json(const LiveState& state);
nlohmann::ordered_json to_json(const ConnectionStatus& status);

}  // namespace d73::server
