#pragma once
// The routes of remote access: pairing, the device list with roles and limits, the show
// lock, and the listener's settings. They run on the first unit's context.

#include <string>

#include <nlohmann/json.hpp>

#include "access/verdict.hpp"
#include "server/app.hpp"

namespace d73::server {

struct AccessAnswer {
    int status = 200;
    nlohmann::ordered_json body;
    std::string set_cookie;  // the device's cookie, once, on pairing
    long retry_after_s = 0;  // a lock-out's time left
};

using AccessHandler = AccessAnswer (*)(AppContext& base, const access::Caller& caller,
                                       const nlohmann::json& body);

AccessAnswer api_access(AppContext& base, const access::Caller& caller, const nlohmann::json& body);
AccessAnswer api_access_me(AppContext& base, const access::Caller& caller,
                           const nlohmann::json& body);
AccessAnswer api_access_pair(AppContext& base, const access::Caller& caller,
                             const nlohmann::json& body);
AccessAnswer api_access_lock(AppContext& base, const access::Caller& caller,
                             const nlohmann::json& body);
AccessAnswer api_access_unlock(AppContext& base, const access::Caller& caller,
                               const nlohmann::json& body);
AccessAnswer api_access_settings(AppContext& base, const access::Caller& caller,
                                 const nlohmann::json& body);
AccessAnswer api_access_code(AppContext& base, const access::Caller& caller,
                             const nlohmann::json& body);
AccessAnswer api_access_revoke(AppContext& base, const access::Caller& caller,
                               const nlohmann::json& body);
AccessAnswer api_access_role(AppContext& base, const access::Caller& caller,
                             const nlohmann::json& body);
AccessAnswer api_access_limits(AppContext& base, const access::Caller& caller,
                               const nlohmann::json& body);
AccessAnswer api_access_pin(AppContext& base, const access::Caller& caller,
                            const nlohmann::json& body);

}  // namespace d73::server
