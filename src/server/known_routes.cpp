/*
 * Reads and changes the stored record of the unit the context currently addresses. A write may
 * carry the version it was based on; the store then either takes it or reports a conflict, and the
 * handler turns that result into one of three answers: saved, in use but not saved, or refused
 * with the current record.
 */
#include "server/known_routes.hpp"

#include <optional>
#include <stdexcept>

#include "known/known_store.hpp"
#include "server/fields.hpp"
#include "server/route_members.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

nlohmann::ordered_json api_known(AppContext& ctx, const nlohmann::json&) {
    const std::string address = ctx.address->host();
    auto record = ctx.known->read(address);
    return {
        {"address", address}, {"version", record.version}, {"known", std::move(record.sections)}};
}

nlohmann::ordered_json api_known_set(AppContext& ctx, const nlohmann::json& body) {
    static const Members members = {{"section", As::text}, {"base", As::integer_or_none}};
    const Args args = convert(body, members);
    const std::string& section = args.text("section");
    const nlohmann::json* value = find(body, "value");
    // Taken once, so the write, the reread after a conflict and the path in the error all concern
    // the same unit.
    const std::string address = ctx.address->host();
    std::optional<std::uint64_t> base;
    if (const auto given = args.maybe_integer("base")) {
        // The cast below would turn -1 into 18446744073709551615, a version that looks real, so
        // negatives are refused first. Without a base the optional stays empty.
        if (*given < 0) throw RouteError("field 'base': not a version");
        base = static_cast<std::uint64_t>(*given);
    }
    known::KnownStore::Written written;
    try {
        written =
            ctx.known->set(address, section,
                           value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(), base);
    } catch (const std::invalid_argument& e) {
        // The store's refusal of an argument becomes the routes' own error type, with its words
        // kept.
        throw RouteError(e.what());
    }
    // Another page changed the record since this one read it: it gets the record as it is
    // and applies its change again.
    if (written.conflict) {
        auto record = ctx.known->read(address);
        return {
            {"ok", false},
            {"conflict", true},
            {"error", "What this computer knows of " + ctx.address->label() + " changed meanwhile"},
            {"version", record.version},
            {"known", std::move(record.sections)}};
    }
    nlohmann::ordered_json answer = {{"ok", true}, {"version", written.version}};
    // ok stays true here: the value is in use, and what failed is writing it to disk.
    if (!written.saved) {
        answer["saved"] = false;
        answer["error"] = "What this computer knows of " + ctx.address->label() +
                          " is in use but could not be saved to " +
                          ctx.known->path_of(address).string();
    }
    return answer;
}

}  // namespace d73::server
