#include "server/known_routes.hpp"

#include <stdexcept>

#include "known/known_store.hpp"
#include "server/fields.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

nlohmann::ordered_json api_known(AppContext& ctx, const nlohmann::json&) {
    const std::string address = ctx.address->host();
    auto record = ctx.known->read(address);
    return {
        {"address", address}, {"version", record.version}, {"known", std::move(record.sections)}};
}

nlohmann::ordered_json api_known_set(AppContext& ctx, const nlohmann::json& body) {
    const std::string section = text_field(body, "section");
    const nlohmann::json* value = find(body, "value");
    const std::string address = ctx.address->host();
    known::KnownStore::Written written;
    try {
        written = ctx.known->set(address, section,
                                 value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json());
    } catch (const std::invalid_argument& e) {
        throw RouteError(e.what());
    }
    nlohmann::ordered_json answer = {{"ok", true}, {"version", written.version}};
    if (!written.saved) {
        answer["saved"] = false;
        answer["error"] = "What this computer knows of " + ctx.address->label() +
                          " is in use but could not be saved to " +
                          ctx.known->path_of(address).string();
    }
    return answer;
}

}  // namespace d73::server
