#include "server/live_routes.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "server/fields.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

ojson _ok(bool ok) { return {{"ok", ok}}; }

// Slope byte of the crossover routes: the list index + 1 when on, 0 when off.
long long _slope_byte(const json& body) {
    if (!truth_field(body, "on", false)) return 0;
    const long long type = int_field(body, "type");
    if (type == std::numeric_limits<long long>::max()) throw RouteError("field 'type': beyond the integer range");
    return type + 1;
}

EqArgs _eq_args(const json& body) {
    EqArgs a{};
    a.band = int_field(body, "band");
    a.gain = num_field(body, "gain");
    a.freq = num_field(body, "freq");
    a.q = num_field(body, "q");
    a.type = int_field(body, "type");
    a.bypass = truth_field(body, "bypass");
    return a;
}

}  // namespace

std::string index(AppContext& ctx) {
    const auto path = ctx.resource_dir / "index.html";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RouteError("cannot read " + path.string());
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw RouteError("cannot read " + path.string());
    return page;
}

std::string json_text(const ojson& answer) { return answer.dump(-1, ' ', false, ojson::error_handler_t::replace); }

std::shared_ptr<const std::string> state_text(AppContext& ctx) {
    return ctx.state_answer.get(ctx.dsp.state_version(), [&] { return json_text(get_state(ctx, {})); });
}

std::shared_ptr<const std::string> meters_text(AppContext& ctx) {
    return ctx.meters_answer.get(ctx.dsp.state_version(), [&] { return json_text(get_meters(ctx, {})); });
}

std::shared_ptr<const std::string> livestate_text(AppContext& ctx) {
    return ctx.live_answer.get(ctx.dsp.live_version(), [&] { return json_text(get_livestate(ctx, {})); });
}

ojson get_state(AppContext& ctx, const json&) { return ctx.dsp.state_json(); }

ojson get_livestate(AppContext& ctx, const json&) {
    ojson preset = ctx.dsp.live_preset();
    return preset.is_null() ? ojson::object() : preset;
}

ojson get_meters(AppContext& ctx, const json&) { return ctx.dsp.meters_json(); }

ojson api_gain(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto db = num_field(body, "db");
    return _ok(ctx.dsp.set_gain(channel, db));
}

ojson api_mute(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto muted = truth_field(body, "muted");
    return _ok(ctx.dsp.set_mute(channel, muted));
}

ojson api_phase(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto inverted = truth_field(body, "inverted");
    return _ok(ctx.dsp.set_phase(channel, inverted));
}

ojson api_delay(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto ms = num_field(body, "ms");
    return _ok(ctx.dsp.set_delay(channel, ms));
}

ojson api_matrix(AppContext& ctx, const json& body) {
    const auto output = int_field(body, "output");
    const auto mask = int_field(body, "mask");
    return _ok(ctx.dsp.set_matrix(output, mask));
}

ojson api_limiter(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto threshold = num_field(body, "threshold");
    const auto attack = num_field(body, "attack");
    const auto release = num_field(body, "release");
    const auto ratio = int_field(body, "ratio", 15);
    const auto knee = num_field(body, "knee", 0);
    return _ok(ctx.dsp.set_limiter(channel, threshold, attack, release, ratio, knee));
}

ojson api_matrix_level(AppContext& ctx, const json& body) {
    const auto output = int_field(body, "output");
    const auto input = int_field(body, "input");
    const auto db = num_field(body, "db");
    return _ok(ctx.dsp.set_matrix_level(output, input, db));
}

ojson api_generator(AppContext& ctx, const json& body) {
    const auto source = int_field(body, "source");
    const auto freq_idx = int_field(body, "freq_idx", 0);
    return _ok(ctx.dsp.set_generator(source, freq_idx));
}

ojson api_io_mode(AppContext& ctx, const json& body) {
    const auto block = int_field(body, "block");
    const auto mode = int_field(body, "mode");
    return _ok(ctx.dsp.set_io_mode(block, mode));
}

ojson api_link(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto mask = int_field(body, "mask");
    return _ok(ctx.dsp.set_link(channel, mask));
}

ojson api_eq_bypass(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto bypass = truth_field(body, "bypass");
    return _ok(ctx.dsp.set_eq_bypass(channel, bypass));
}

ojson api_name(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto name = text_field(body, "name");
    return _ok(ctx.dsp.set_name(channel, name));
}

ojson api_eq(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto a = _eq_args(body);
    return _ok(ctx.dsp.set_eq(channel, a.band, a.gain, a.freq, a.q, a.type, a.bypass));
}

long long send_paced(AppContext& ctx, std::size_t count, const std::function<bool(std::size_t)>& send_at) {
    const RoutePacing& t = ctx.pacing;
    long long sent = 0;
    // The unit drops commands that arrive while it is still answering a poll, so the
    // receive loop and the keep-alive stay quiet for the whole series.
    auto pause = ctx.dsp.pause_rx();
    std::this_thread::sleep_for(t.eq_all_pause);
    for (std::size_t i = 0; i < count; ++i) {
        if (send_at(i)) ++sent;
        std::this_thread::sleep_for(t.eq_all_pause);
    }
    return sent;
}

long long send_eq_paced(AppContext& ctx, long long channel, std::size_t count,
                        const std::function<EqArgs(std::size_t)>& band_at) {
    return send_paced(ctx, count, [&](std::size_t i) {
        const auto a = band_at(i);
        return ctx.dsp.set_eq(channel, a.band, a.gain, a.freq, a.q, a.type, a.bypass);
    });
}

ojson api_eq_all(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const json* given = find(body, "bands");
    const json bands = given ? *given : json::array();
    if (!bands.is_array()) throw RouteError("field 'bands': not a list");

    const long long sent = send_eq_paced(ctx, channel, bands.size(), [&](std::size_t i) { return _eq_args(bands[i]); });
    const bool all_sent = sent == static_cast<long long>(bands.size());
    return {{"ok", all_sent}, {"sent", sent}};
}

ojson api_gate(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto attack = num_field(body, "attack");
    const auto release = num_field(body, "release");
    const auto hold = num_field(body, "hold");
    const auto threshold = num_field(body, "threshold");
    return _ok(ctx.dsp.set_gate(channel, attack, release, hold, threshold));
}

ojson api_comp(AppContext& ctx, const json& body) {
    const auto channel = int_field(body, "channel");
    const auto ratio = int_field(body, "ratio");
    const auto attack = num_field(body, "attack");
    const auto release = num_field(body, "release");
    const auto threshold = num_field(body, "threshold");
    // The knee is truncated here, before the command rounds it.
    const auto knee = int_field(body, "knee", 0);
    const auto type = int_field(body, "type", 0);
    return _ok(ctx.dsp.set_compressor(channel, ratio, attack, release, threshold,
                                      static_cast<double>(knee), type));
}

ojson api_hpf(AppContext& ctx, const json& body) {
    const auto slope = _slope_byte(body);
    const auto channel = int_field(body, "channel");
    const auto freq = num_field(body, "freq");
    return _ok(ctx.dsp.set_hpf(channel, freq, slope));
}

ojson api_lpf(AppContext& ctx, const json& body) {
    const auto slope = _slope_byte(body);
    const auto channel = int_field(body, "channel");
    const auto freq = num_field(body, "freq");
    return _ok(ctx.dsp.set_lpf(channel, freq, slope));
}

ojson api_preset_recall(AppContext& ctx, const json& body) {
    const auto preset = int_field(body, "preset");
    if (!ctx.dsp.recall_preset(preset)) return {{"ok", false}, {"state", ctx.dsp.state_json()}};

    // After a recall the unit may leave block 0 out of its answers for a while; reread
    // until it comes or five passes have run.
    const RoutePacing& t = ctx.pacing;
    std::this_thread::sleep_for(t.recall_settle);
    for (int pass = 0; pass < 5; ++pass) {
        ctx.dsp.refresh_state();
        const auto missed = ctx.dsp.last_missed();
        if (std::find(missed.begin(), missed.end(), 0) == missed.end()) break;
        std::this_thread::sleep_for(t.recall_retry_wait);
    }
    return {{"ok", true}, {"state", ctx.dsp.state_json()}};
}

ojson api_preset_store(AppContext& ctx, const json& body) {
    const auto preset = int_field(body, "preset");
    std::optional<std::string> name;
    if (const json* v = find(body, "name"); v && !v->is_null()) name = to_text(*v, "name");
    return _ok(ctx.dsp.store_preset(preset, name));
}

ojson api_preset_name(AppContext& ctx, const json& body) {
    const auto name = text_field(body, "name", "");
    return _ok(ctx.dsp.set_preset_name(name));
}

ojson api_aes(AppContext& ctx, const json& body) {
    const auto is_output = truth_field(body, "is_output");
    const auto use_aes = truth_field(body, "use_aes");
    return _ok(ctx.dsp.set_aes(is_output, use_aes));
}

ojson api_connect(AppContext& ctx, const json&) {
    const bool ok = ctx.dsp.connect();
    return {{"ok", ok}, {"connected", ctx.dsp.connected()}};
}

ojson api_refresh(AppContext& ctx, const json&) {
    const bool ok = ctx.dsp.refresh_state();
    return {{"ok", ok}, {"state", ctx.dsp.state_json()}};
}

}  // namespace d73::server
