#include "server/unit_routes.hpp"

#include <algorithm>

#include "common/ipv4.hpp"
#include "common/log.hpp"
#include "protocol/channel.hpp"
#include "protocol/text.hpp"
#include "server/config.hpp"
#include "server/fields.hpp"
#include "server/interfaces.hpp"
#include "server/network_routes.hpp"
#include "server/route_members.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/preset_name.hpp"
#include "session/unit_address.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

// The working preset's name sits in the preset header at the start of the image, where a
// preset file has it (file bytes 16-29).
constexpr std::size_t WORKING_NAME_AT = 2;
constexpr std::size_t WORKING_NAME_LEN = PRESET_NAME_LEN;

ojson _saved_answer(AppContext& ctx, ojson answer) {
    // The change is already in effect, so ok stays as it was and the failed save is reported
    // beside it.
    if (!save_settings(ctx)) {
        log::warning("Could not save the unit list to " + ctx.config_path().string());
        answer["saved"] = false;
        answer["error"] =
            "the unit list is in use but could not be saved to " + ctx.config_path().string();
    }
    return answer;
}

}  // namespace

ojson unit_summary(const DSPConnection& dsp, const std::string& address, const std::string& name,
                   bool first, std::uint64_t known) {
    const LiveState state = dsp.state();
    const StateImage image = dsp.raw_state();
    const bool name_read = spot_known(dsp.known(), {WORKING_NAME_AT, WORKING_NAME_LEN, 0});
    const LinkPhase phase = dsp.connection_status().phase;
    const auto at_top = [](double pct) { return pct >= 100.0; };
    const bool clip = std::any_of(state.meters.inputs.begin(), state.meters.inputs.end(), at_top) ||
                      std::any_of(state.meters.outputs.begin(), state.meters.outputs.end(), at_top);
    const bool limiting = std::any_of(state.meters.limactive.begin(), state.meters.limactive.end(),
                                      [](int on) { return on != 0; });
    return {{"address", address},
            {"name", name},
            {"connected", state.connected},
            {"state", phase_words(phase)},
            {"phase", phase_name(phase)},
            {"first", first},
            {"preset", name_read ? ojson(decode_preset_name(
                                       ByteView(image.data() + WORKING_NAME_AT, WORKING_NAME_LEN)))
                                 : ojson()},
            {"clip", clip},
            {"limiting", limiting},
            {"unread", state.unread},
            {"known", known}};
}

void load_units(AppContext& ctx, const ojson& settings) {
    if (!ctx.units) return;
    const auto it = settings.find(MORE_UNITS_KEY);
    if (it == settings.end() || !it->is_array()) return;
    for (const auto& entry : *it) {
        // An entry is {"ip": ..., "name": ...}; a plain address text is a unit without a name.
        const ojson* ip = &entry;
        std::string name;
        if (entry.is_object()) {
            const auto at = entry.find("ip");
            if (at == entry.end()) continue;
            ip = &*at;
            if (const auto named = entry.find("name"); named != entry.end() && named->is_string())
                name = checked_unit_name(named->get<std::string>()).value_or("");
        }
        if (!ip->is_string()) continue;
        if (const auto host = canonical_ipv4(trim_blanks(ip->get<std::string>())))
            ctx.units->add(ctx, *host, name, *ctx.address, false);
    }
}

bool save_settings(AppContext& ctx) {
    // Read under the file's lock, so the last write carries the latest of both.
    return update_config(ctx.config_path(), [&](ojson& record) {
        record["unit_ip"] = ctx.address->host();
        record[UNIT_NAME_KEY] = ctx.address->name();
        if (!ctx.units) return;
        const auto units = ctx.units->units();
        // A program of one unit leaves the file as it was beyond its address and name.
        if (units.empty() && !record.contains(MORE_UNITS_KEY)) return;
        ojson list = ojson::array();
        for (const auto& unit : units)
            list.push_back({{"ip", unit->host()}, {"name", unit->name()}});
        record[MORE_UNITS_KEY] = std::move(list);
    });
}

std::optional<std::string> checked_unit_name(std::string_view text) {
    const std::string name(trim_blanks(text));
    if (name.empty() || name.size() > UNIT_NAME_MAX) return std::nullopt;
    // One line of printable text: a name goes into log lines and questions as it is.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    return name;
}

ojson api_units(AppContext& ctx, const nlohmann::json&) {
    ojson list = ojson::array();
    list.push_back(unit_summary(ctx.dsp, ctx.address->host(), ctx.address->name(), true,
                                ctx.known->version(ctx.address->host())));
    if (ctx.units)
        for (const auto& unit : ctx.units->units())
            list.push_back(unit_summary(unit->dsp(), unit->host(), unit->name(), false,
                                        ctx.known->version(unit->host())));
    return {{"units", std::move(list)}};
}

ojson api_units_add(AppContext& ctx, const nlohmann::json& body) {
    const auto address = typed_address(body, "address");
    if (!address) return {{"ok", false}, {"error", BAD_IP_MESSAGE}};
    if (!ctx.units) throw RouteError("this server serves one unit only");
    std::string name;
    if (const auto it = body.find("name"); it != body.end() && !it->is_null()) {
        const auto checked =
            it->is_string() ? checked_unit_name(it->get<std::string>()) : std::nullopt;
        if (!checked) return {{"ok", false}, {"error", BAD_NAME_MESSAGE}};
        if (ctx.units->name_taken(*checked, *ctx.address, *address))
            return {{"ok", false}, {"error", "Another unit is named " + *checked}};
        name = *checked;
    }
    const auto unit = ctx.units->add(ctx, *address, name, *ctx.address, true);
    if (!unit) return {{"ok", false}, {"error", LISTED_UNIT_MESSAGE}};
    return _saved_answer(ctx, {{"ok", true}, {"address", *address}, {"name", unit->name()}});
}

ojson api_units_name(AppContext& ctx, const nlohmann::json& body) {
    const auto address = typed_address(body, "address");
    if (!address) return {{"ok", false}, {"error", BAD_IP_MESSAGE}};
    const auto it = body.find("name");
    const auto name = it != body.end() && it->is_string()
                          ? checked_unit_name(it->get<std::string>())
                          : std::nullopt;
    if (!name) return {{"ok", false}, {"error", BAD_NAME_MESSAGE}};
    const bool first = address_key(*address) == address_key(ctx.address->host());
    if (!first && !(ctx.units && ctx.units->find(*address)))
        return {{"ok", false}, {"error", UNLISTED_UNIT_MESSAGE}};
    const bool renamed = ctx.units ? ctx.units->rename(*address, *name, *ctx.address)
                                   : (ctx.address->set_name(*name), true);
    if (!renamed) return {{"ok", false}, {"error", "Another unit is named " + *name}};
    return _saved_answer(ctx, {{"ok", true}, {"address", *address}, {"name", *name}});
}

ojson api_units_remove(AppContext& ctx, const nlohmann::json& body) {
    const auto address = typed_address(body, "address");
    if (!address) return {{"ok", false}, {"error", BAD_IP_MESSAGE}};
    if (address_key(*address) == address_key(ctx.address->host()))
        return {{"ok", false}, {"error", FIRST_UNIT_MESSAGE}};
    const auto listed = ctx.units ? ctx.units->find(*address) : nullptr;
    if (!listed) return {{"ok", false}, {"error", UNLISTED_UNIT_MESSAGE}};
    if (const auto what = listed->context().running->running();
        what && !convert(body, STOP_RUNNING).truth("stop"))
        return {{"ok", false},
                {"error", running_question(*what, listed->label(), "remove the unit")},
                {"running", *what}};
    auto unit = ctx.units->remove(*address);
    if (!unit) return {{"ok", false}, {"error", UNLISTED_UNIT_MESSAGE}};
    // The connection goes at once; the loops end in the background, and requests that still
    // hold the unit keep it alive until they finish.
    unit->stop();
    ctx.background.spawn([unit] { unit->join(); });
    return _saved_answer(ctx, {{"ok", true}, {"address", unit->host()}, {"name", unit->name()}});
}

}  // namespace d73::server
