/*
 * Lists the computer's network interfaces and moves the request's unit to a new IPv4 address. An
 * address change runs in a fixed order: the typed text is made canonical, a listed address or a
 * running operation can refuse it, then the address and the session take it, the settings are
 * saved and a reconnect starts in the background. A refusal leaves all of these untouched.
 */
#include "server/network_routes.hpp"

#include "common/ipv4.hpp"
#include "common/log.hpp"
#include "protocol/text.hpp"
#include "server/config.hpp"
#include "server/fields.hpp"
#include "server/interfaces.hpp"
#include "server/route_members.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

nlohmann::ordered_json api_interfaces(AppContext&, const nlohmann::json&) {
    return to_json(get_network_interfaces());
}

namespace {

// A body that holds nothing (null, false, 0, "", [] or {}) reads as one without members.
bool _holds_nothing(const nlohmann::json& body) {
    // A string counts by its length alone: "0" holds something, and typed_address then throws on
    // it as no object.
    if (body.is_string()) return body.get_ref<const std::string&>().empty();
    return !to_truth(body);
}

}  // namespace

std::optional<std::string> typed_address(const nlohmann::json& body, const char* key) {
    const nlohmann::json request = _holds_nothing(body) ? nlohmann::json::object() : body;
    if (!request.is_object()) throw RouteError("request body is not a JSON object");

    std::string text;
    if (const auto it = request.find(key); it != request.end())
        text = it->is_string() ? it->get<std::string>() : it->dump();
    // Stored and connected to in its one canonical form, so a second spelling is one unit.
    return canonical_ipv4(trim_blanks(text));
}

nlohmann::ordered_json api_unit_ip(AppContext& ctx, const nlohmann::json& body) {
    const auto typed = typed_address(body, "ip");
    if (!typed) return {{"ok", false}, {"error", BAD_IP_MESSAGE}};
    const std::string ip = *typed;
    if (ctx.units && ctx.units->find(ip)) return {{"ok", false}, {"error", LISTED_UNIT_MESSAGE}};
    // Without a true "stop" the answer carries the question and the operation's name, and the
    // address stays as it was.
    if (const auto what = ctx.running->running();
        what && !convert(body, STOP_RUNNING).truth("stop"))
        return {{"ok", false},
                {"error", running_question(*what, ctx.address->label(), "change the address")},
                {"running", *what}};

    ctx.address->set_host(ip);
    ctx.dsp.set_ip(ip);

    const bool saved = save_settings(ctx);
    if (!saved) log::warning("Could not save the unit address to " + ctx.config_path().string());

    DSPConnection& dsp = ctx.dsp;
    // The lambda's reference binds to the session itself, not to the local name, so the session
    // must outlive the task.
    ctx.background.spawn([&dsp] { dsp.reconnect(); });

    nlohmann::ordered_json answer = {{"ok", true}, {"ip", ip}};
    if (!saved) {
        answer["saved"] = false;
        answer["error"] =
            "the address is in use but could not be saved to " + ctx.config_path().string();
    }
    return answer;
}

}  // namespace d73::server
