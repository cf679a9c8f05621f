/*
 * Works out who sends a request, has the access rules judge it, and writes the answer when they
 * refuse. caller_of yields the caller that judge_request, limit_refusal and refuse then take. The
 * gate runs once on the request's head and again just before the route; limit_refusal comes later
 * still, since it needs the parsed body. The lock, the limits and the pairings are asked of
 * base.access at each call, so a change counts from the next request.
 */
#include "server/access_gate.hpp"

#include <fstream>
#include <iterator>

#include "access/access_state.hpp"
#include "access/level_limits.hpp"
#include "access/remote_settings.hpp"
#include "server/fields.hpp"
#include "server/live_routes.hpp"

namespace d73::server {
namespace {

constexpr const char* PAIR_PAGE = "pair.html";

std::string _pair_page(const AppContext& base) {
    std::ifstream in(base.resource_dir / PAIR_PAGE, std::ios::binary);
    // With the page file unreadable, the browser still gets a small page that says why it was
    // refused.
    if (!in)
        return "<!doctype html><title>Pair this device</title><p>" +
               std::string(access::UNPAIRED_ERROR);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> _token(const httplib::Request& req) {
    std::optional<std::string> token;
    // Every Cookie header counts, however the browser splits them.
    for (auto [it, end] = req.headers.equal_range("Cookie"); it != end && !token; ++it)
        token = access::cookie_value(it->second, access::DEVICE_COOKIE);
    return token;
}

access::Caller _remote_caller(AppContext& base, const std::optional<std::string>& token) {
    // With no access state there is no device to look up, so a remote request is an unpaired
    // viewer whatever its cookie says.
    if (!base.access) {
        access::Caller nobody;
        nobody.listener = access::Listener::remote;
        nobody.paired = false;
        nobody.role = access::Role::viewer;
        return nobody;
    }
    return base.access->remote_caller(token);
}

}  // namespace

access::Caller caller_of(AppContext& base, access::Listener listener, const httplib::Request& req) {
    if (listener == access::Listener::loopback) return access::local_caller();
    return _remote_caller(base, _token(req));
}

std::function<bool()> paired_check(AppContext& base, const httplib::Request& req) {
    // The token is copied because the request may be gone when the check runs; base is held by
    // reference and must outlive it. Each call looks the token up again, which is how a revoked
    // device is noticed.
    return [&base, token = _token(req)] { return _remote_caller(base, token).paired; };
}

access::Verdict judge_request(AppContext& base, const access::Caller& caller,
                              const httplib::Request& req) {
    return judge_route(base, caller, req.method, req.path);
}

access::Verdict judge_route(const AppContext& base, const access::Caller& caller,
                            std::string_view method, std::string_view path) {
    const bool locked = base.access && base.access->locked();
    return access::judge(caller, access::route_rule(method, path), locked);
}

std::optional<std::string> limit_refusal(AppContext& base, const access::Caller& caller,
                                         const std::string& method, const std::string& path,
                                         const nlohmann::json& body) {
    if (caller.role != access::Role::operator_ || !base.access) return std::nullopt;
    if (method != "POST" || path != "/api/gain") return std::nullopt;
    // A body that is no object passes here, so the route itself reports what is wrong with it.
    if (!body.is_object()) return std::nullopt;
    return access::gain_refusal(base.access->limits(), int_field(body, "channel"),
                                num_field(body, "db"));
}

void refuse(AppContext& base, const access::Caller& caller, const access::Verdict& verdict,
            const httplib::Request& req, httplib::Response& res) {
    res.status = verdict.status;
    res.set_header("Cache-Control", "no-store");
    // The pairing form keeps the 401 status; API paths get JSON even when a browser asks.
    if (verdict.status == 401 && req.method == "GET" && req.path == "/") {
        res.set_content(_pair_page(base), "text/html; charset=utf-8");
        return;
    }
    ojson answer = {{"ok", false}, {"error", verdict.error}};
    // An unpaired remote caller carries a role too, but only as a filler, so it is not named to
    // them.
    if (caller.paired || caller.listener == access::Listener::loopback)
        answer["role"] = access::role_name(caller.role);
    if (verdict.status == 423) answer["locked"] = true;
    res.set_content(json_text(answer), "application/json");
}

}  // namespace d73::server
