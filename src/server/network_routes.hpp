#pragma once
// The unit address and the computer's interfaces.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

inline constexpr const char* BAD_IP_MESSAGE = "Enter a valid IPv4 address, e.g. 10.0.1.101";
inline constexpr const char* LISTED_UNIT_MESSAGE = "This unit is already in the list";

// The address the request's `key` member holds, blanks trimmed, when it is a valid IPv4
// address; none otherwise. A body that is JSON but no object throws RouteError.
std::optional<std::string> typed_address(const nlohmann::json& body, const char* key);

nlohmann::ordered_json api_interfaces(AppContext& ctx, const nlohmann::json& body);
// Takes a valid address at once, keeps it in the settings file and reconnects in the
// background. When the file cannot be written the address still holds until the program
// ends, and the answer says so with saved false and an error.
nlohmann::ordered_json api_unit_ip(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
