#pragma once
// Handlers of the live-control routes: convert the fields, call the session, answer.
// Field and command failures throw; the application turns them into a 500.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/app.hpp"
#include "server/route_members.hpp"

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
// one row each, holding everything the route is (its path, the name of its handler, the
// members of its body in the order they are read, and the call). The server's route table
// and the other ways in (OSC) read these rows; nothing else names the routes.
struct ControlRoute {
    std::string_view path;
    std::string_view handler;
    Members members;
    bool (*call)(DSPConnection&, const Args&);
};
// Every row, in the order the server declares them.
std::span<const ControlRoute> control_routes();
// The row of a path; std::logic_error for a path no row has.
const ControlRoute& control_route(std::string_view path);
// Converts the body by the row's members (nothing is sent when one is refused), then calls.
ojson run_control(const ControlRoute& route, AppContext& ctx, const json& body);

template <std::size_t N>
struct RoutePath {
    constexpr RoutePath(const char (&text)[N]) { std::copy_n(text, N, this->text); }
    char text[N];
};
// A control route as a plain handler, for callers outside HTTP. Its row is found while the
// program starts, so a path no row has stops it at once, not at the first message.
template <RoutePath path>
inline const ControlRoute& control_row = control_route(path.text);
template <RoutePath path>
ojson answer_control(AppContext& ctx, const json& body) {
    return run_control(control_row<path>, ctx, body);
}

}  // namespace d73::server
