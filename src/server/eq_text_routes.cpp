#include "server/eq_text_routes.hpp"

#include "protocol/channel.hpp"
#include "prs/eq_text.hpp"
#include "prs/layout.hpp"
#include "prs/preset_values.hpp"
#include "server/fields.hpp"
#include "server/live_routes.hpp"
#include "server/route_status.hpp"
#include "server/unit_failure.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

// A device channel index, as EQ-all addresses channels.
ChannelId _channel(long long channel) {
    const auto ch = ChannelId::from_device(channel);
    if (!ch) throw RouteError("field 'channel': no channel " + std::to_string(channel));
    return *ch;
}

std::size_t _band_count(long long channel) {
    return static_cast<std::size_t>(_channel(channel).eq_bands());
}

ojson _band_json(std::size_t b, const EqTextBand& band) {
    return {{"band", b},   {"gain", band.gain_db}, {"freq", band.freq_hz},
            {"q", band.q}, {"type", band.type},    {"bypass", band.bypass}};
}

ojson _refused(const std::string& error) {
    return {{"ok", false},
            {"error", error},
            {"bands", ojson::array()},
            {"notes", ojson::array()},
            {"sent", 0}};
}

}  // namespace

ojson api_eq_import(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto text = text_field(body, "text");
    const auto apply = truth_field(body, "apply", false);
    const std::size_t count = _band_count(channel);

    EqTextImport imported;
    try {
        imported = parse_eq_text(text, count);
    } catch (const EqTextError& e) {
        return _refused(e.what());
    }
    ojson bands = ojson::array();
    for (std::size_t b = 0; b < imported.bands.size(); ++b)
        bands.push_back(_band_json(b, imported.bands[b]));

    long long sent = 0;
    if (apply) {
        sent = send_eq_paced(ctx, channel, imported.bands.size(), [&](std::size_t b) {
            const auto& band = imported.bands[b];
            return EqArgs{static_cast<long long>(b),
                          band.gain_db,
                          band.freq_hz,
                          band.q,
                          band.type,
                          band.bypass};
        });
    }
    ojson answer = {{"ok", true}};
    if (apply && sent != static_cast<long long>(count)) {
        answer["ok"] = false;
        answer["error"] = std::to_string(sent) + " of " + std::to_string(count) +
                          " bands went out; the rest could not be sent: " + unit_failure(ctx);
    }
    answer["bands"] = std::move(bands);
    answer["notes"] = imported.notes;
    answer["sent"] = sent;
    return answer;
}

std::string api_eq_export(AppContext& ctx, const json& query) {
    // A query is typed by hand more often than a body: a bad one is the asker's, so 400.
    long long channel = 0;
    std::size_t count = 0;
    try {
        channel = int_field(query, "channel");
        count = _band_count(channel);
    } catch (const BadRequest&) {
        throw;
    } catch (const RouteError& e) {
        throw BadRequest(e.what());
    }
    const auto live = ctx.dsp.live_preset();
    if (!live) throw RouteError("the unit's EQ has not been read yet");
    const ChannelId ch = _channel(channel);
    const bool input = ch.is_input();
    const auto n = static_cast<std::size_t>(ch.index());
    const Preset& p = live->preset;
    const std::span<const EqBand> eq =
        input ? std::span<const EqBand>(p.inputs[n].eq) : std::span<const EqBand>(p.outputs[n].eq);
    const std::uint16_t bypass = input ? p.in_eq_bypass[n] : p.out_eq_bypass[n];
    // A band never read would go out as the zeros the program holds in its place.
    std::string unread;
    const std::string channel_path =
        std::string(input ? "/inputs/" : "/outputs/") + std::to_string(n) + "/eq/";
    for (std::size_t b = 0; b < count; ++b) {
        if (live->unread.read(channel_path + std::to_string(b))) continue;
        unread += (unread.empty() ? "" : ", ") + std::to_string(b + 1);
    }
    if (!unread.empty()) {
        const bool one = unread.find(',') == std::string::npos;
        throw RouteStatus(409, std::string(one ? "band " : "bands ") + unread + " of " +
                                   (input ? "input " : "output ") + std::to_string(ch.number()) +
                                   (one ? " was" : " were") +
                                   " not read from the unit; Refresh reads it again");
    }
    std::vector<EqTextBand> bands;
    for (std::size_t b = 0; b < count && b < eq.size(); ++b) {
        bands.push_back({eq_gain_db_of(eq[b].gain), freq_hz_of(eq[b].freq), q_of(eq[b].q),
                         eq_type_index(eq[b].type), bit_set(bypass, b)});
    }
    const std::string title =
        std::string("D73 EQ of ") + (input ? "input " : "output ") + std::to_string(ch.number());
    try {
        return eq_text(bands, title);
    } catch (const EqTextError& e) {
        throw RouteError(e.what());
    }
}

}  // namespace d73::server
