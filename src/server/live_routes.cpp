/*
 * Turns JSON bodies into commands on the unit's connection, and the state that connection holds
 * into JSON answers. Single commands are rows of one table, each with a path, a name, the members
 * it expects and a lambda that makes the call; one function converts the body, runs the lambda and
 * builds the answer from the bool it returns. Band series, recall, connect and refresh answer with
 * more than that, so they have functions of their own. State, meters and live preset are also
 * offered as finished text, obtained from holders in the context under a version number.
 */
#include "server/live_routes.hpp"

#include "rig/mute_all.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "protocol/vocab.hpp"
#include "prs/page_preset.hpp"
#include "server/fields.hpp"
#include "server/route_members.hpp"
#include "server/state_json.hpp"
#include "server/unit_failure.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

// Built on first use, as the rows are: they are read while the program starts.
const Members& _eq_band() {
    static const Members members = {
        {"band", As::integer}, {"gain", As::number},  {"freq", As::number},
        {"q", As::number},     {"type", As::integer}, {"bypass", As::switch_},
    };
    return members;
}

// Builds a new list with the channel in front, so the band's members are written once and serve
// both the single-band route, which needs a channel in its body, and the band list, whose entries
// carry none.
Members with_channel(const Members& rest) {
    Members members{{"channel", As::integer}};
    members.insert(members.end(), rest.begin(), rest.end());
    return members;
}

// The values fill EqArgs by position, so their order here must follow the order of its fields.
EqArgs eq_args(const Args& a) {
    return {a.integer("band"), a.number("gain"),  a.number("freq"),
            a.number("q"),     a.integer("type"), a.truth("bypass")};
}

bool send_eq(DSPConnection& dsp, long long channel, const EqArgs& b) {
    return dsp.set_eq(channel, b.band, b.gain, b.freq, b.q, b.type, b.bypass);
}

// The lambdas capture nothing and get the connection with every call, so one table serves for the
// whole run of the program. A lambda asks for its values by name and kind, and both must agree
// with the member list of its row.
const std::vector<ControlRoute>& _rows() {
    static const std::vector<ControlRoute> rows = {
        {"/api/gain",
         "api_gain",
         {{"channel", As::integer}, {"db", As::number}},
         [](DSPConnection& d, const Args& a) {
             return d.set_gain(a.integer("channel"), a.number("db"));
         }},
        {"/api/mute",
         "api_mute",
         {{"channel", As::integer}, {"muted", As::switch_}},
         [](DSPConnection& d, const Args& a) {
             return d.set_mute(a.integer("channel"), a.truth("muted"));
         }},
        {"/api/phase",
         "api_phase",
         {{"channel", As::integer}, {"inverted", As::switch_}},
         [](DSPConnection& d, const Args& a) {
             return d.set_phase(a.integer("channel"), a.truth("inverted"));
         }},
        {"/api/delay",
         "api_delay",
         {{"channel", As::integer}, {"ms", As::number}},
         [](DSPConnection& d, const Args& a) {
             return d.set_delay(a.integer("channel"), a.number("ms"));
         }},
        {"/api/matrix",
         "api_matrix",
         {{"output", As::integer}, {"mask", As::integer}},
         [](DSPConnection& d, const Args& a) {
             return d.set_matrix(a.integer("output"), a.integer("mask"));
         }},
        {"/api/limiter",
         "api_limiter",
         {{"channel", As::integer},
          {"threshold", As::number},
          {"attack", As::number},
          {"release", As::number},
          {"ratio", As::integer, COMP_RATIO_LIMIT},
          {"knee", As::number, KNEE_HARD_DB}},
         [](DSPConnection& d, const Args& a) {
             // Values are looked up by name, so the order of the member list is free; what has to
             // be right is the order of the arguments in this call.
             return d.set_limiter(a.integer("channel"), a.number("threshold"), a.number("attack"),
                                  a.number("release"), a.integer("ratio"), a.number("knee"));
         }},
        {"/api/matrix_level",
         "api_matrix_level",
         {{"output", As::integer}, {"input", As::integer}, {"db", As::number}},
         [](DSPConnection& d, const Args& a) {
             return d.set_matrix_level(a.integer("output"), a.integer("input"), a.number("db"));
         }},
        {"/api/generator",
         "api_generator",
         {{"source", As::integer}, {"freq_idx", As::integer, SINE_FREQ_LOWEST}},
         [](DSPConnection& d, const Args& a) {
             return d.set_generator(a.integer("source"), a.integer("freq_idx"));
         }},
        {"/api/io_mode",
         "api_io_mode",
         {{"block", As::integer}, {"mode", As::integer}},
         [](DSPConnection& d, const Args& a) {
             return d.set_io_mode(a.integer("block"), a.integer("mode"));
         }},
        {"/api/link",
         "api_link",
         {{"channel", As::integer}, {"mask", As::integer}},
         [](DSPConnection& d, const Args& a) {
             return d.set_link(a.integer("channel"), a.integer("mask"));
         }},
        {"/api/eq_bypass",
         "api_eq_bypass",
         {{"channel", As::integer}, {"bypass", As::switch_}},
         [](DSPConnection& d, const Args& a) {
             return d.set_eq_bypass(a.integer("channel"), a.truth("bypass"));
         }},
        {"/api/name",
         "api_name",
         {{"channel", As::integer}, {"name", As::text}},
         [](DSPConnection& d, const Args& a) {
             return d.set_name(a.integer("channel"), a.text("name"));
         }},
        {"/api/eq", "api_eq", with_channel(_eq_band()),
         [](DSPConnection& d, const Args& a) {
             return send_eq(d, a.integer("channel"), eq_args(a));
         }},
        {"/api/gate",
         "api_gate",
         {{"channel", As::integer},
          {"attack", As::number},
          {"release", As::number},
          {"hold", As::number},
          {"threshold", As::number}},
         [](DSPConnection& d, const Args& a) {
             return d.set_gate(a.integer("channel"), a.number("attack"), a.number("release"),
                               a.number("hold"), a.number("threshold"));
         }},
        // The knee is read as an integer, so truncated before the command rounds it.
        {"/api/comp",
         "api_comp",
         {{"channel", As::integer},
          {"ratio", As::integer},
          {"attack", As::number},
          {"release", As::number},
          {"threshold", As::number},
          {"knee", As::integer, KNEE_HARD_DB},
          {"type", As::integer, COMP_TYPE_BYPASS}},
         [](DSPConnection& d, const Args& a) {
             return d.set_compressor(a.integer("channel"), a.integer("ratio"), a.number("attack"),
                                     a.number("release"), a.number("threshold"),
                                     static_cast<double>(a.integer("knee")), a.integer("type"));
         }},
        {"/api/hpf",
         "api_hpf",
         {{"slope", As::slope}, {"channel", As::integer}, {"freq", As::number}},
         [](DSPConnection& d, const Args& a) {
             // The slope stands first among the members but goes last into the command.
             return d.set_hpf(a.integer("channel"), a.number("freq"), a.integer("slope"));
         }},
        {"/api/lpf",
         "api_lpf",
         {{"slope", As::slope}, {"channel", As::integer}, {"freq", As::number}},
         [](DSPConnection& d, const Args& a) {
             return d.set_lpf(a.integer("channel"), a.number("freq"), a.integer("slope"));
         }},
        {"/api/preset/store",
         "api_preset_store",
         {{"preset", As::integer}, {"name", As::text_or_none}},
         [](DSPConnection& d, const Args& a) {
             // The name is optional here and goes on as such, so the command can tell an absent
             // name from a given one.
             return d.store_preset(a.integer("preset"), a.maybe_text("name"));
         }},
        {"/api/preset/name",
         "api_preset_name",
         {{"name", As::text_or_blank}},
         [](DSPConnection& d, const Args& a) { return d.set_preset_name(a.text("name")); }},
        {"/api/aes",
         "api_aes",
         {{"is_output", As::switch_}, {"use_aes", As::switch_}},
         [](DSPConnection& d, const Args& a) {
             return d.set_aes(a.truth("is_output"), a.truth("use_aes"));
         }},
    };
    return rows;
}

}  // namespace

// The span points into the static table, which is never changed after it is built, so it stays
// valid while the program runs.
std::span<const ControlRoute> control_routes() {
    return _rows();
}

const ControlRoute& control_route(std::string_view path) {
    for (const auto& route : _rows())
        if (route.path == path) return route;
    // A logic_error and not a RouteError: the path is expected to be one of the table's, so a miss
    // is a mistake in the calling code.
    throw std::logic_error("no control route " + std::string(path));
}

ojson run_control(const ControlRoute& route, AppContext& ctx, const json& body) {
    // The body is converted before the lambda is called, so when conversion throws, no command has
    // gone out.
    return sent_answer(ctx, route.call(ctx.dsp, convert(body, route.members)));
}

std::string index(AppContext& ctx) {
    const auto path = ctx.resource_dir / "index.html";
    // Binary mode hands the page on byte for byte, with no translation of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RouteError("cannot read " + path.string());
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw RouteError("cannot read " + path.string());
    return page;
}

std::string json_text(const ojson& answer) {
    // The -1 gives compact text on one line, and false leaves non-ASCII characters as UTF-8. With
    // replace, bytes that are not valid UTF-8 become the replacement character; the default
    // handler would throw and the whole answer would be lost.
    return answer.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

std::shared_ptr<const std::string> state_text(AppContext& ctx) {
    // The version is read before the text is built. If the state moves in between, newer text
    // stands under an older number, which the next request's number no longer matches; read the
    // other way round, old text could pass for current.
    return ctx.state_answer.get(ctx.dsp.state_version(),
                                [&] { return json_text(get_state(ctx, {})); });
}

std::shared_ptr<const std::string> meters_text(AppContext& ctx) {
    // Meters go by the state's version and have no counter of their own.
    return ctx.meters_answer.get(ctx.dsp.state_version(),
                                 [&] { return json_text(get_meters(ctx, {})); });
}

std::shared_ptr<const std::string> livestate_text(AppContext& ctx) {
    // The live preset has its own version, apart from the one that state and meters share.
    return ctx.live_answer.get(ctx.dsp.live_version(),
                               [&] { return json_text(get_livestate(ctx, {})); });
}

ojson get_state(AppContext& ctx, const json&) {
    ojson out = to_json(ctx.dsp.state());
    // A show's unit edited on its show settings: what the page shows reaches no unit.
    if (ctx.dsp.offline()) {
        // Both members are added just while offline, so their presence is itself the sign and a
        // connected unit's answer has neither.
        out["offline"] = rig::OFFLINE_WORDS;
        out["offline_unit"] = ctx.address->name();
    }
    return out;
}

ojson get_livestate(AppContext& ctx, const json&) {
    const auto live = ctx.dsp.live_preset();
    // With no live preset the answer is an empty object, not null, so a reader gets an object in
    // both cases.
    return live ? ui_preset(live->preset, live->name, live->unread) : ojson::object();
}

ojson get_meters(AppContext& ctx, const json&) {
    return to_json(ctx.dsp.meters());
}

ojson get_connection(AppContext& ctx, const json&) {
    return to_json(ctx.dsp.connection_status());
}

// Returns how many sends succeeded. A failed send does not stop the series: the later ones are
// still tried, and the caller compares the result with count.
long long send_paced(AppContext& ctx, std::size_t count,
                     const std::function<bool(std::size_t)>& send_at) {
    const RoutePacing& t = ctx.pacing;
    long long sent = 0;
    // The unit drops commands that arrive while it is still answering a poll, so the
    // receive loop and the keep-alive stay quiet for the whole series.
    auto pause = ctx.dsp.pause_rx();
    // One pause comes before the first command as well, so a series of 8 takes 9 pauses and an
    // empty one still takes 1.
    std::this_thread::sleep_for(t.eq_all_pause);
    for (std::size_t i = 0; i < count; ++i) {
        if (send_at(i)) ++sent;
        std::this_thread::sleep_for(t.eq_all_pause);
    }
    return sent;
}

// band_at is called right before its band is sent, not for all bands up front. If it throws at
// index 3, indexes 0 to 2 have already been tried.
long long send_eq_paced(AppContext& ctx, long long channel, std::size_t count,
                        const std::function<EqArgs(std::size_t)>& band_at) {
    return send_paced(ctx, count,
                      [&](std::size_t i) { return send_eq(ctx.dsp, channel, band_at(i)); });
}

ojson api_eq_all(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const json* given = find(body, "bands");
    // A missing list counts as an empty one: nothing is sent, 0 equals the size, and the answer is
    // ok with sent 0.
    const json bands = given ? *given : json::array();
    if (!bands.is_array()) throw RouteError("field 'bands': not a list");

    const long long sent = send_eq_paced(ctx, channel, bands.size(), [&](std::size_t i) {
        return eq_args(convert(bands[i], _eq_band()));
    });
    // All or nothing decides ok: with 7 of 8 bands sent, the answer is the failed one, and its
    // sent member tells the page how far it got.
    if (sent == static_cast<long long>(bands.size())) return {{"ok", true}, {"sent", sent}};
    return failed_answer(ctx, {{"sent", sent}});
}

ojson api_preset_recall(AppContext& ctx, const json& body) {
    const auto preset = int_field(body, "preset");
    // Named so that it lives until the function returns: the recall counts as running through the
    // settling time and the rereads too, not just while the command is sent.
    const LongOperations::Scope running(*ctx.running, "recall");
    if (!ctx.dsp.recall_preset(preset))
        return failed_answer(ctx, {{"state", to_json(ctx.dsp.state())}});

    // After a recall the unit may leave block 0 out of its answers for a while; reread
    // until it comes or five passes have run.
    const RoutePacing& t = ctx.pacing;
    // The first reread waits for the unit to settle.
    std::this_thread::sleep_for(t.recall_settle);
    for (int pass = 0; pass < 5; ++pass) {
        ctx.dsp.refresh_state();
        // This list belongs to the refresh just made, so it has to be fetched after it in every
        // pass. It decides whether to go on, which is why the bool from refresh_state is not
        // looked at.
        const auto missed = ctx.dsp.last_missed();
        if (std::find(missed.begin(), missed.end(), 0) == missed.end()) break;
        std::this_thread::sleep_for(t.recall_retry_wait);
    }
    // Reached as well when block 0 is still missing after the fifth pass: the recall itself went
    // through, so the answer is ok with the state as far as it was read.
    return {{"ok", true}, {"state", to_json(ctx.dsp.state())}};
}

ojson api_connect(AppContext& ctx, const json&) {
    // The connected member is asked for again after the attempt, so it gives the state at the time
    // of the answer, on success and on failure alike.
    if (ctx.dsp.connect()) return {{"ok", true}, {"connected", ctx.dsp.connected()}};
    return failed_answer(ctx, {{"connected", ctx.dsp.connected()}});
}

ojson api_refresh(AppContext& ctx, const json&) {
    if (ctx.dsp.refresh_state()) return {{"ok", true}, {"state", to_json(ctx.dsp.state())}};
    // The state goes along on failure too, so the page can go on showing what is held.
    return failed_answer(ctx, {{"state", to_json(ctx.dsp.state())}});
}

}  // namespace d73::server
