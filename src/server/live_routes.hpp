#pragma once
// Handlers of the live-control routes: convert the fields, call the session, answer.
// Field and command failures throw; the application turns them into a 500.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

std::string index(AppContext& ctx);  // the page, read anew each time
// The text of every JSON answer: compact, invalid UTF-8 replaced.
std::string json_text(const ojson& answer);
// The answers of get_state, get_meters and get_livestate as text, made once per change.
std::shared_ptr<const std::string> state_text(AppContext& ctx);
std::shared_ptr<const std::string> meters_text(AppContext& ctx);
std::shared_ptr<const std::string> livestate_text(AppContext& ctx);
ojson get_state(AppContext& ctx, const json& body);
ojson get_livestate(AppContext& ctx, const json& body);
ojson get_meters(AppContext& ctx, const json& body);
// What the connection is doing (state, the handshake's progress, the last failure) and
// what of the live preset the unit has not sent: `unread_blocks` and `unread`, the paths
// of the live preset's values that rest on them.
ojson get_connection(AppContext& ctx, const json& body);
ojson api_eq_all(AppContext& ctx, const json& body);

// One band of a set_eq call, converted.
struct EqArgs {
    long long band;
    double gain, freq, q;
    long long type;
    bool bypass;
};
// The paced series of EQ-all, for any commands: send_at(i) sends command i and answers
// whether it went out. Answers how many went out.
long long send_paced(AppContext& ctx, std::size_t count,
                     const std::function<bool(std::size_t)>& send_at);
// The paced series of EQ-all: the receive loop quiet throughout, a pause before the first
// band and after each. band_at(i) gives band i just before it goes out; when it throws,
// the bands before it have gone. Answers how many set_eq calls went out.
long long send_eq_paced(AppContext& ctx, long long channel, std::size_t count,
                        const std::function<EqArgs(std::size_t)>& band_at);
ojson api_preset_recall(AppContext& ctx, const json& body);
ojson api_connect(AppContext& ctx, const json& body);
ojson api_refresh(AppContext& ctx, const json& body);

// The routes that convert their members and make one session call, answering {"ok": ...}:
// one row each in the table of live_routes.cpp, found by the handler's name.
template <std::size_t N>
struct HandlerName {
    constexpr HandlerName(const char (&text)[N]) { std::copy_n(text, N, this->text); }
    char text[N];
};
struct ControlRoute;
const ControlRoute& control_route(std::string_view handler);
ojson run_control(const ControlRoute& route, AppContext& ctx, const json& body);
template <HandlerName handler>
ojson answer_control(AppContext& ctx, const json& body) {
    static const ControlRoute& route = control_route(handler.text);
    return run_control(route, ctx, body);
}
inline constexpr auto api_gain = &answer_control<"api_gain">;
inline constexpr auto api_mute = &answer_control<"api_mute">;
inline constexpr auto api_phase = &answer_control<"api_phase">;
inline constexpr auto api_delay = &answer_control<"api_delay">;
inline constexpr auto api_matrix = &answer_control<"api_matrix">;
inline constexpr auto api_limiter = &answer_control<"api_limiter">;
inline constexpr auto api_matrix_level = &answer_control<"api_matrix_level">;
inline constexpr auto api_generator = &answer_control<"api_generator">;
inline constexpr auto api_io_mode = &answer_control<"api_io_mode">;
inline constexpr auto api_link = &answer_control<"api_link">;
inline constexpr auto api_eq_bypass = &answer_control<"api_eq_bypass">;
inline constexpr auto api_name = &answer_control<"api_name">;
inline constexpr auto api_eq = &answer_control<"api_eq">;
inline constexpr auto api_gate = &answer_control<"api_gate">;
inline constexpr auto api_comp = &answer_control<"api_comp">;
inline constexpr auto api_hpf = &answer_control<"api_hpf">;
inline constexpr auto api_lpf = &answer_control<"api_lpf">;
inline constexpr auto api_preset_store = &answer_control<"api_preset_store">;
inline constexpr auto api_preset_name = &answer_control<"api_preset_name">;
inline constexpr auto api_aes = &answer_control<"api_aes">;

}  // namespace d73::server
