/*
 * Imports a channel's EQ from text and exports it as text. An import takes two calls: the first
 * parses the text and answers a preview with a plan, the second names that plan and has it
 * applied. The second call parses the text again and checks that the plan has the same source and
 * the same EQ, so an approved plan cannot be used for a different text. Export works from the live
 * preset and refuses when a band of the channel has not been read.
 */
#include "server/eq_text_routes.hpp"

#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "prs/eq_text.hpp"
#include "prs/layout.hpp"
#include "prs/preset_values.hpp"
#include "server/fields.hpp"
#include "server/live_routes.hpp"
#include "server/plan_routes.hpp"
#include "server/route_status.hpp"
#include "server/unit_failure.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

// A device channel index, as EQ-all addresses channels.
ChannelId _channel(long long channel) {
    // Every channel number in a request passes through here, so an unknown one ends as a
    // RouteError before any array is indexed with it.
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

// Has the members of a successful answer, left empty, so a reader of "bands" or "notes" finds them
// either way.
ojson _refused(const std::string& error) {
    return {{"ok", false},
            {"error", error},
            {"bands", ojson::array()},
            {"notes", ojson::array()},
            {"sent", 0}};
}

// What the unit holds with the channel's EQ as the text sets it; only those bands are the
// plan's, sent as an import always sent them: every band, paced as EQ-all.
plan::Target _eq_target(AppContext& ctx, long long channel, const EqTextImport& imported) {
    plan::Target target;
    const auto live = ctx.dsp.live_preset();
    // Without a live preset the target starts from a default Preset, and only this channel's EQ is
    // filled in.
    if (live) target.preset = live->preset;
    const ChannelId ch = _channel(channel);
    const auto n = static_cast<std::size_t>(ch.index());
    Preset& p = target.preset;
    // The span and the bypass reference point into target.preset, so the loop below edits the
    // target in place.
    std::span<EqBand> eq =
        ch.is_input() ? std::span<EqBand>(p.inputs[n].eq) : std::span<EqBand>(p.outputs[n].eq);
    std::uint16_t& bypass = ch.is_input() ? p.in_eq_bypass[n] : p.out_eq_bypass[n];
    // Bounded by both sizes, so neither the parsed bands nor the channel's own are overrun.
    for (std::size_t b = 0; b < imported.bands.size() && b < eq.size(); ++b) {
        const EqTextBand& band = imported.bands[b];
        eq[b].gain = static_cast<std::uint16_t>(eq_gain_db_to_file(band.gain_db));
        eq[b].freq = static_cast<std::uint16_t>(freq_hz_to_file(band.freq_hz));
        eq[b].q = static_cast<std::uint8_t>(q_to_file(band.q));
        eq[b].type = static_cast<std::uint8_t>(band.type);
        // Bit b of the word belongs to band b. With bands 0 and 2 bypassed the word is 5;
        // switching band 0 back on gives 5 & ~1 = 4 and leaves the other bits alone.
        bypass = static_cast<std::uint16_t>(band.bypass ? bypass | (1u << b) : bypass & ~(1u << b));
    }
    // The slash after the number keeps channels apart: "/inputs/1/eq/" is no prefix of
    // "/inputs/10/eq/0".
    const std::string own =
        std::string(ch.is_input() ? "/inputs/" : "/outputs/") + std::to_string(n) + "/eq/";
    target.leave = [own](const std::string& path) -> std::optional<std::string> {
        // No value means the path belongs to the plan; a text, even an empty one, means it is left
        // out.
        if (path.rfind(own, 0) == 0) return std::nullopt;
        return std::string();  // another channel's: not the import's
    };
    const std::size_t count = imported.bands.size();
    // The bands are copied because imported is gone by the time the plan is applied. ctx is held
    // by reference and must outlive the plan.
    target.send_by = [&ctx, channel, bands = imported.bands, count](DSPConnection&) {
        plan::Sent sent;
        const long long n = send_eq_paced(ctx, channel, count, [&](std::size_t b) {
            // The values sent are those of the text, not the rounded file values put into the
            // target above.
            const auto& band = bands[b];
            return EqArgs{static_cast<long long>(b),
                          band.gain_db,
                          band.freq_hz,
                          band.q,
                          band.type,
                          band.bypass};
        });
        // A smaller count is a failure, but the bands already sent stay counted, both in "eq" and
        // in the message.
        sent.ok = n == static_cast<long long>(count);
        sent.sent = {{"eq", n}};
        if (!sent.ok)
            sent.error = std::to_string(n) + " of " + std::to_string(count) +
                         " bands went out; the rest could not be sent: " + unit_failure(ctx);
        return sent;
    };
    return target;
}

// Whether two sets of settings hold the same EQ on the channel.
bool _same_eq(const Preset& a, const Preset& b, long long channel) {
    const ChannelId ch = _channel(channel);
    const auto n = static_cast<std::size_t>(ch.index());
    // The whole bypass word is compared along with the bands, since the bypass is not part of
    // EqBand.
    if (ch.is_input())
        return a.inputs[n].eq == b.inputs[n].eq && a.in_eq_bypass[n] == b.in_eq_bypass[n];
    return a.outputs[n].eq == b.outputs[n].eq && a.out_eq_bypass[n] == b.out_eq_bypass[n];
}

}  // namespace

ojson api_eq_import(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto text = text_field(body, "text");
    const auto apply = truth_field(body, "apply", false);
    // An unknown channel throws here, before the text is parsed, because the parser needs the
    // channel's band count.
    const std::size_t count = _band_count(channel);

    EqTextImport imported;
    try {
        imported = parse_eq_text(text, count);
    } catch (const EqTextError& e) {
        // A mistake in the text is an ordinary answer with "ok" false, not an exception as for a
        // bad field.
        return _refused(e.what());
    }
    ojson bands = ojson::array();
    for (std::size_t b = 0; b < imported.bands.size(); ++b)
        bands.push_back(_band_json(b, imported.bands[b]));
    ojson answer = {{"ok", true}};
    answer["bands"] = std::move(bands);
    answer["notes"] = imported.notes;
    answer["sent"] = 0;
    // Names the channel, so a plan made for one channel fails the check below when offered for
    // another.
    const std::string source = "eq import " + _channel(channel).label();
    if (!apply) {
        // The preview is the plan to approve, once the unit's EQ is known to plan from.
        if (ctx.dsp.connected() && ctx.dsp.live_preset()) {
            plan::Target target = _eq_target(ctx, channel, imported);
            answer["plan"] = plan_for_unit(ctx, source, std::move(target))["plan"];
        }
        // A preview without a connection or a live preset still shows the bands and notes, but has
        // no "plan" to approve.
        return answer;
    }
    const json* id = find(body, "plan");
    if (!id || !id->is_string())
        throw RouteStatus(400, "'plan' must name the plan the preview answered");
    const auto p = ctx.plans->find(id->get<std::string>());
    // The order of the tests matters: p must exist and hold exactly one unit before units[0] is
    // read. The target is rebuilt from this request's text, and only this channel's EQ is
    // compared, so other settings that have changed since the preview do not matter.
    if (!p || p->source != source || p->units.size() != 1 ||
        !_same_eq(p->units[0].target.preset, _eq_target(ctx, channel, imported).preset, channel))
        throw RouteStatus(409, "plan " + id->get<std::string>() + " is not this text's import");
    const auto outcomes = apply_plan(ctx, id->get<std::string>());
    const plan::UnitOutcome& o = outcomes.front();
    // Falls back to 0 when the outcome carries no object with an "eq" count.
    const long long sent = o.sent.is_object() ? o.sent.value("eq", 0LL) : 0;
    // Only this outcome changes "ok"; the others are told apart by "result" in the answer's plan.
    if (o.outcome == plan::Outcome::not_reachable) {
        answer["ok"] = false;
        answer["error"] = o.error;
    }
    answer["sent"] = sent;
    ojson outcome = {{"unit", o.unit}, {"result", plan::outcome_name(o.outcome)}};
    outcome["id"] = id->get<std::string>();
    answer["plan"] = std::move(outcome);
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
        // Passed on unchanged; the clause after it turns other route errors into a BadRequest.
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
        // Asks by the band's path, counted from 0, while the message counts from 1: bands 0 and 2
        // unread give "1, 3".
        if (live->unread.read(channel_path + std::to_string(b))) continue;
        unread += (unread.empty() ? "" : ", ") + std::to_string(b + 1);
    }
    if (!unread.empty()) {
        // A comma appears only between two numbers, so its absence means a single band and picks
        // the singular wording.
        const bool one = unread.find(',') == std::string::npos;
        throw RouteStatus(409, std::string(one ? "band " : "bands ") + unread + " of " +
                                   (input ? "input " : "output ") + std::to_string(ch.number()) +
                                   (one ? " was" : " were") +
                                   " not read from the unit; Refresh reads it again");
    }
    std::vector<EqTextBand> bands;
    for (std::size_t b = 0; b < count && b < eq.size(); ++b) {
        // Turns the stored file values back into dB, Hz and Q, the reverse of what _eq_target does
        // for an import.
        bands.push_back({eq_gain_db_of(eq[b].gain), freq_hz_of(eq[b].freq), q_of(eq[b].q),
                         eq_type_index(eq[b].type), bit_set(bypass, b)});
    }
    const std::string title =
        std::string("D73 EQ of ") + (input ? "input " : "output ") + std::to_string(ch.number());
    try {
        return eq_text(bands, title);
    } catch (const EqTextError& e) {
        // Turned into a RouteError, the type the route uses for its other failures, so callers
        // need not know EqTextError.
        throw RouteError(e.what());
    }
}

}  // namespace d73::server
