#include "server/unit_routes.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "protocol/channel.hpp"
#include "protocol/text.hpp"
#include "server/config.hpp"
#include "server/fields.hpp"
#include "server/interfaces.hpp"
#include "server/network_routes.hpp"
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
    if (!save_settings(ctx)) {
        log::warning("Could not save the unit list to " + ctx.config_path().string());
        answer["saved"] = false;
        answer["error"] =
            "the unit list is in use but could not be saved to " + ctx.config_path().string();
    }
    return answer;
}

}  // namespace

ojson unit_summary(const DSPConnection& dsp, const std::string& address, bool first) {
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
            {"connected", state.connected},
            {"state", phase_words(phase)},
            {"phase", phase_name(phase)},
            {"first", first},
            {"name", name_read ? ojson(decode_preset_name(
                                     ByteView(image.data() + WORKING_NAME_AT, WORKING_NAME_LEN)))
                               : ojson()},
            {"clip", clip},
            {"limiting", limiting},
            {"unread", state.unread}};
}

void load_units(AppContext& ctx, const ojson& settings) {
    if (!ctx.units) return;
    const auto it = settings.find(MORE_UNITS_KEY);
    if (it == settings.end() || !it->is_array()) return;
    const std::string first = ctx.address->host();
    for (const auto& entry : *it) {
        if (!entry.is_string()) continue;
        const std::string host(trim_blanks(entry.get<std::string>()));
        if (is_valid_ipv4(host)) ctx.units->add(ctx, host, first, false);
    }
}

bool save_settings(AppContext& ctx) {
    // Read under the file's lock, so the last write carries the latest of both.
    return update_config(ctx.config_path(), [&](ojson& record) {
        record["unit_ip"] = ctx.address->host();
        if (!ctx.units) return;
        const auto hosts = ctx.units->hosts();
        // A program of one unit leaves the file as it was beyond its address.
        if (!hosts.empty() || record.contains(MORE_UNITS_KEY)) record[MORE_UNITS_KEY] = hosts;
    });
}

ojson api_units(AppContext& ctx, const nlohmann::json&) {
    ojson list = ojson::array();
    list.push_back(unit_summary(ctx.dsp, ctx.address->host(), true));
    if (ctx.units)
        for (const auto& unit : ctx.units->units())
            list.push_back(unit_summary(unit->dsp(), unit->host(), false));
    return {{"units", std::move(list)}};
}

ojson api_units_add(AppContext& ctx, const nlohmann::json& body) {
    const auto address = typed_address(body, "address");
    if (!address) return {{"ok", false}, {"error", BAD_IP_MESSAGE}};
    if (!ctx.units) throw RouteError("this server serves one unit only");
    if (!ctx.units->add(ctx, *address, ctx.address->host(), true))
        return {{"ok", false}, {"error", LISTED_UNIT_MESSAGE}};
    return _saved_answer(ctx, {{"ok", true}, {"address", *address}});
}

ojson api_units_remove(AppContext& ctx, const nlohmann::json& body) {
    const auto address = typed_address(body, "address");
    if (!address) return {{"ok", false}, {"error", BAD_IP_MESSAGE}};
    if (address_key(*address) == address_key(ctx.address->host()))
        return {{"ok", false}, {"error", FIRST_UNIT_MESSAGE}};
    auto unit = ctx.units ? ctx.units->remove(*address) : nullptr;
    if (!unit) return {{"ok", false}, {"error", UNLISTED_UNIT_MESSAGE}};
    // The connection goes at once; the loops end in the background, and requests that still
    // hold the unit keep it alive until they finish.
    unit->stop();
    ctx.background.spawn([unit] { unit->join(); });
    return _saved_answer(ctx, {{"ok", true}, {"address", unit->host()}});
}

}  // namespace d73::server
