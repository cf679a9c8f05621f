#pragma once
// The gate in front of the route table: who asks (chosen by the listener the request
// came to), and whether they may, before any byte of the request's body is read.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "access/verdict.hpp"
#include "server/app.hpp"

namespace d73::server {

// The loopback page is this computer's administrator; a request on the remote listener
// is the device whose token its cookie holds, or nobody.
access::Caller caller_of(AppContext& base, access::Listener listener, const httplib::Request& req);

// Whether the device of a remote request is still paired, asked again later (a feed that
// runs on after its request).
std::function<bool()> paired_check(AppContext& base, const httplib::Request& req);

// The verdict on a request before it runs.
access::Verdict judge_request(AppContext& base, const access::Caller& caller,
                              const httplib::Request& req);
// The same verdict on a route by its method and path, for a request that came another way
// (OSC).
access::Verdict judge_route(const AppContext& base, const access::Caller& caller,
                            std::string_view method, std::string_view path);

// Why an operator's change goes beyond the administrator's limits, or none. Fields are
// read as the route reads them; one it would refuse is left to the route.
std::optional<std::string> limit_refusal(AppContext& base, const access::Caller& caller,
                                         const std::string& method, const std::string& path,
                                         const nlohmann::json& body);

// Writes the refusal: JSON naming the role or the lock; an unpaired browser asking for
// the page gets the pairing form instead.
void refuse(AppContext& base, const access::Caller& caller, const access::Verdict& verdict,
            const httplib::Request& req, httplib::Response& res);

}  // namespace d73::server
