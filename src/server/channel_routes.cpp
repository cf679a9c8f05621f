/*
 * Turns chosen groups of a channel's settings into a list of commands and sends them to the unit
 * in order. Each group has a builder that checks and converts its part of the settings, then
 * appends closures holding the finished values. A bad value throws while the list is being built,
 * before anything has reached the unit. Only then does the route hand the list to the paced sender
 * and compare the number sent with the number built.
 */
#include "server/channel_routes.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "protocol/vocab.hpp"
#include "prs/layout.hpp"
#include "server/fields.hpp"
#include "server/live_routes.hpp"
#include "server/route_members.hpp"
#include "server/unit_failure.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

using Command = std::function<bool()>;

// Channel numbers run through the inputs first and then the outputs, so c < INPUTS is the test for
// an input throughout.
constexpr auto INPUTS = static_cast<long long>(INPUT_BLOCKS.count);
constexpr auto CHANNELS = INPUTS + static_cast<long long>(OUTPUT_BLOCKS.count);
const std::set<std::string> GROUPS = {"gain_delay", "eq", "dynamics", "crossover"};

// The reference points into body, so it must not outlive the request's JSON.
const json& _object(const json& body, const char* field) {
    const json& v = require(body, field);
    if (!v.is_object()) throw RouteError(std::string("field '") + field + "': not an object");
    return v;
}

std::set<std::string> _groups(const json& body) {
    const json& given = require(body, "groups");
    if (!given.is_array()) throw RouteError("field 'groups': not a list");
    // A set, so a group named twice is sent once. An empty list is accepted and builds no
    // commands.
    std::set<std::string> groups;
    for (const auto& g : given) {
        const std::string name = to_text(g, "groups");
        if (!GROUPS.count(name)) throw RouteError("field 'groups': no group '" + name + "'");
        groups.insert(name);
    }
    return groups;
}

// Slope byte of a crossover filter object: its list index + 1 when on, 0 when off.
long long _slope(const json& filter) {
    // Returns before "type" is looked at, so a filter that is off may lack it or hold one out of
    // range.
    if (!truth_field(filter, "on", false)) return 0;
    const long long type = int_field(filter, "type");
    if (type < 0 || type >= static_cast<long long>(XOVER_SLOPE_LIST.size()))
        throw RouteError("field 'type': no crossover type " + std::to_string(type));
    // The shift keeps 0 free for off: the first type in the list, index 0, is sent as 1.
    return type + 1;
}

// Like the other builders, this reads its fields into locals first and captures them by value.
// Reading them inside the closure would move a conversion error to the middle of sending.
void _gain_delay(DSPConnection& dsp, long long c, const json& s, std::vector<Command>& out) {
    const double gain = num_field(s, "gain");
    const double delay = num_field(s, "delay");
    out.push_back([&dsp, c, gain] { return dsp.set_gain(c, gain); });
    out.push_back([&dsp, c, delay] { return dsp.set_delay(c, delay); });
}

void _eq(DSPConnection& dsp, long long c, const json& s, std::vector<Command>& out) {
    const json& eq = require(s, "eq");
    const std::size_t bands = c < INPUTS ? EQ_BANDS_IN : EQ_BANDS_OUT;
    // The count must match exactly, so settings with a different number of bands are refused, not
    // cut short or partly applied.
    if (!eq.is_array() || eq.size() != bands)
        throw RouteError("field 'eq': a list of " + std::to_string(bands) + " bands");
    for (std::size_t b = 0; b < bands; ++b) {
        const json& band = eq[b];
        const double g = num_field(band, "g"), f = num_field(band, "f"), q = num_field(band, "q");
        const long long t = int_field(band, "t");
        const bool bypass = truth_field(band, "bypass");
        const auto n = static_cast<long long>(b);
        out.push_back(
            [&dsp, c, n, g, f, q, t, bypass] { return dsp.set_eq(c, n, g, f, q, t, bypass); });
    }
}

// A section's members are those of its own control route, the channel given by the request.
Members _section(std::string_view path) {
    Members members;
    for (const Member& m : control_route(path).members)
        if (m.name != "channel") members.push_back(m);
    return members;
}

void _dynamics(DSPConnection& dsp, long long c, const json& s, std::vector<Command>& out) {
    if (c < INPUTS) {
        // Built on the first use and kept; C++ makes this initialization happen once even with
        // several requests at the same time.
        static const Members gate_members = _section("/api/gate");
        static const Members comp_members = _section("/api/comp");
        const Args gate = convert(_object(s, "gate"), gate_members);
        const Args comp = convert(_object(s, "comp"), comp_members);
        const double ga = gate.number("attack"), gr = gate.number("release"),
                     gh = gate.number("hold"), gt = gate.number("threshold");
        const long long ratio = comp.integer("ratio");
        const double ca = comp.number("attack"), cr = comp.number("release"),
                     ct = comp.number("threshold");
        // The knee is truncated here, before the command rounds it, as /api/comp does.
        const auto knee = static_cast<double>(comp.integer("knee"));
        const long long type = comp.integer("type");
        out.push_back([&dsp, c, ga, gr, gh, gt] { return dsp.set_gate(c, ga, gr, gh, gt); });
        out.push_back([&dsp, c, ratio, ca, cr, ct, knee, type] {
            return dsp.set_compressor(c, ratio, ca, cr, ct, knee, type);
        });
        // The rest of the function is for outputs, which have a limiter in place of the gate and
        // compressor.
        return;
    }
    static const Members limiter_members = _section("/api/limiter");
    const Args lim = convert(_object(s, "limiter"), limiter_members);
    const double lt = lim.number("threshold"), la = lim.number("attack"),
                 lr = lim.number("release");
    const long long ratio = lim.integer("ratio");
    // Read as a number, so a fraction reaches set_limiter, unlike the compressor's knee above.
    const double knee = lim.number("knee");
    out.push_back(
        [&dsp, c, lt, la, lr, ratio, knee] { return dsp.set_limiter(c, lt, la, lr, ratio, knee); });
}

void _crossover(DSPConnection& dsp, long long c, const json& s, std::vector<Command>& out) {
    // Thrown during building, so the other groups of the same request do not go out either.
    if (c < INPUTS) throw RouteError("field 'groups': an input has no crossover");
    const json& xover = _object(s, "xover");
    const json& hp = _object(xover, "hp");
    const json& lp = _object(xover, "lp");
    const long long hp_slope = _slope(hp), lp_slope = _slope(lp);
    // The frequency is required even for a filter that is off, since it is sent along with slope
    // 0.
    const double hp_f = num_field(hp, "f"), lp_f = num_field(lp, "f");
    out.push_back([&dsp, c, hp_f, hp_slope] { return dsp.set_hpf(c, hp_f, hp_slope); });
    out.push_back([&dsp, c, lp_f, lp_slope] { return dsp.set_lpf(c, lp_f, lp_slope); });
}

}  // namespace

ojson api_channel_apply(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    if (channel < 0 || channel >= CHANNELS)
        throw RouteError("field 'channel': no channel " + std::to_string(channel));
    const auto groups = _groups(body);
    const json& settings = _object(body, "settings");

    // Every command built, so every value converted, before the first goes out.
    std::vector<Command> commands;
    // The sending order is fixed here, whatever the order of the list in the request: gain and
    // delay, EQ bands, dynamics, crossover.
    if (groups.count("gain_delay")) _gain_delay(ctx.dsp, channel, settings, commands);
    if (groups.count("eq")) _eq(ctx.dsp, channel, settings, commands);
    if (groups.count("dynamics")) _dynamics(ctx.dsp, channel, settings, commands);
    if (groups.count("crossover")) _crossover(ctx.dsp, channel, settings, commands);

    // The closures refer to ctx.dsp, and this lambda to the local list, so both must last until
    // send_paced returns.
    const long long sent =
        send_paced(ctx, commands.size(), [&](std::size_t i) { return commands[i](); });
    // A smaller count means some commands did not go out. Those already sent are not taken back;
    // the answer tells how many there were.
    if (sent == static_cast<long long>(commands.size())) return {{"ok", true}, {"sent", sent}};
    return failed_answer(ctx, {{"sent", sent}});
}

}  // namespace d73::server
