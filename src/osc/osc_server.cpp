#include "osc/osc_server.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "access/verdict.hpp"
#include "common/log.hpp"
#include "osc/params.hpp"
#include "osc/rig_plans.hpp"
#include "osc/scene_messages.hpp"
#include "osc/unit_names.hpp"
#include "server/access_gate.hpp"
#include "server/live_routes.hpp"
#include "server/plan_routes.hpp"
#include "server/scene_routes.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/event_bus.hpp"
#include "session/frame_changes.hpp"

namespace d73::osc {
namespace {

constexpr std::size_t DATAGRAM_MOST = 65536;
constexpr const char* ROOT = "/d73/";

std::string _sender(const sockaddr_in& from) {
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(from.sin_port));
}

// An argument as the JSON API would have been given it.
json _json_of(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    return nullptr;
}

// A value of the live preset as an argument: switches as 0 or 1, which every controller
// takes.
std::optional<Value> _value_of(const ojson& v) {
    if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
    if (v.is_number_float()) return static_cast<float>(v.get<double>());
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

std::optional<Value> _value_of(const Shown& v) {
    if (const bool* on = std::get_if<bool>(&v)) return std::int64_t{*on ? 1 : 0};
    if (const long long* n = std::get_if<long long>(&v)) return std::int64_t{*n};
    if (const double* x = std::get_if<double>(&v)) return static_cast<float>(*x);
    if (const std::string* t = std::get_if<std::string>(&v)) return *t;
    return std::nullopt;
}

std::vector<std::string> _unread(server::AppContext& ctx) {
    const ojson status = server::get_connection(ctx, {});
    std::vector<std::string> paths;
    for (const auto& p : status["unread"]) paths.push_back(p);
    return paths;
}

// Why this computer may not make the route's change now (the show lock), or none: OSC comes
// from this computer, as the loopback page does, and meets the same rule.
std::optional<std::string> _refusal(const server::AppContext& base, std::string_view api,
                                    std::string_view method = "POST") {
    const auto verdict = server::judge_route(base, access::local_caller(), method, api);
    if (verdict.allowed()) return std::nullopt;
    return verdict.error;
}

// The route's own words for a unit that did not take the command; they name the unit.
std::string _not_sent(const ojson& answer) {
    const auto it = answer.find("error");
    return "not sent: " + (it != answer.end() && it->is_string()
                               ? it->get<std::string>()
                               : std::string("the unit is not connected"));
}

}  // namespace

struct OscServer::Target {
    server::AppContext* ctx;
    std::shared_ptr<server::Unit> unit;  // held while the message runs
    std::string number;                  // in the list, from 1
};

OscServer::OscServer(server::AppContext& base, int port, Timing timing)
    : base_(base), timing_(timing) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "OSC socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(fd_);
        throw std::system_error(e, std::generic_category(), "127.0.0.1:" + std::to_string(port));
    }
    port_ = ntohs(addr.sin_port);
    if (base_.events) taker_ = base_.events->take([this](const UnitEvent& e) { on_event(e); });
    receiver_ = std::thread([this] { receive_loop(); });
    ticker_ = std::thread([this] { tick_loop(); });
}

OscServer::~OscServer() {
    if (taker_ >= 0) base_.events->take_off(taker_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    receiver_.join();
    ticker_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::size_t OscServer::subscribers() const {
    std::lock_guard lock(mutex_);
    return subscribers_.size();
}

void OscServer::receive_loop() {
    std::vector<std::uint8_t> buffer(DATAGRAM_MOST);
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        const auto message = decode(ByteView(buffer.data(), static_cast<std::size_t>(n)));
        if (!message) {
            error(from, "", "not an OSC message this program reads");
            continue;
        }
        try {
            handle(*message, from);
        } catch (const std::exception& e) {
            error(from, message->path, e.what());
        }
    }
}

void OscServer::send(const sockaddr_in& to, const Message& message) const {
    const Bytes bytes = encode(message);
    ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

void OscServer::error(const sockaddr_in& to, const std::string& path,
                      const std::string& text) const {
    send(to, {"/d73/error", {path, text}});
}

void OscServer::handle(const Message& message, const sockaddr_in& from) {
    const std::string sender = _sender(from);
    if (message.path == "/d73/subscribe" || message.path == "/d73/unsubscribe")
        return subscribe(message, from, sender);
    if (!message.path.starts_with(ROOT)) return error(from, message.path, "no such address");
    const std::string_view what =
        std::string_view(message.path).substr(std::string_view(ROOT).size());
    if (what.starts_with("rig/") || what.starts_with("group/"))
        return handle_rig(message, from, sender);
    handle_unit(message, from, sender);
}

// On the receiving thread, as a channel's change is: a mute all goes out before any message
// the controller sent after it.
void OscServer::handle_rig(const Message& message, const sockaddr_in& from,
                           const std::string& sender) {
    const std::string& path = message.path;
    const auto plan =
        rig_plan_of(base_, std::string_view(path).substr(std::string_view(ROOT).size()));
    if (!plan) return error(from, path, "no such address");
    if (message.args.size() > 1) return error(from, path, "one value at most");
    if (const auto refusal = _refusal(base_, plan->api)) return error(from, path, *refusal);
    json body;
    try {
        body = rig_body(
            *plan, message.args.empty() ? std::nullopt : std::optional(_json_of(message.args[0])));
    } catch (const RigValueRefused& e) {
        return error(from, path, e.what());
    }
    SourceScope source({Source::osc, sender});
    send(from, {path, rig_counts(plan->route(base_, body))});
}

void OscServer::subscribe(const Message& message, const sockaddr_in& from,
                          const std::string& sender) {
    if (message.path == "/d73/unsubscribe") {
        {
            std::lock_guard lock(mutex_);
            subscribers_.erase(sender);
        }
        return send(from, {"/d73/unsubscribed", {}});
    }
    double rate = 0;
    if (message.args.size() > 1) return error(from, message.path, "one meter rate at most");
    if (!message.args.empty()) {
        const json value = _json_of(message.args[0]);
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
            value.get<double>() > METER_RATE_MOST)
            return error(from, message.path, "the meter rate is a number of 0-50 a second");
        rate = value.get<double>();
    }
    const auto now = std::chrono::steady_clock::now();
    const auto lasts =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(timing_.osc_subscription);
    {
        std::lock_guard lock(mutex_);
        if (!subscribers_.count(sender) && subscribers_.size() >= SUBSCRIBERS_MOST)
            return error(from, message.path, "too many subscribers");
        subscribers_[sender] = {from, now + lasts, rate, now};
    }
    changed_.notify_all();
    send(from, {"/d73/subscribed", {static_cast<float>(timing_.osc_subscription.count())}});
}

std::variant<OscServer::Target, std::string> OscServer::target(const std::string& text) {
    std::vector<std::shared_ptr<server::Unit>> listed;
    if (base_.units) listed = base_.units->units();
    std::vector<ListedUnit> names = {{base_.address->name(), base_.address->host()}};
    for (const auto& unit : listed) names.push_back({unit->name(), unit->host()});
    const auto found = find_unit(text, names);
    if (const auto* error = std::get_if<std::string>(&found)) return *error;
    const std::size_t k = std::get<std::size_t>(found);
    if (k == 0) return Target{&base_, nullptr, "1"};
    return Target{&listed[k - 1]->context(), listed[k - 1], std::to_string(k + 1)};
}

std::string OscServer::number_of(const std::string& host) const {
    const std::string key = server::address_key(host);
    if (key == server::address_key(base_.address->host())) return "1";
    if (base_.units) {
        const auto hosts = base_.units->hosts();
        for (std::size_t k = 0; k < hosts.size(); ++k)
            if (server::address_key(hosts[k]) == key) return std::to_string(k + 2);
    }
    return host;
}

void OscServer::handle_unit(const Message& message, const sockaddr_in& from,
                            const std::string& sender) {
    const std::string& path = message.path;
    const std::string rest = path.substr(std::string_view(ROOT).size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return error(from, path, "no such address");
    auto found = target(rest.substr(0, slash));
    if (const auto* why = std::get_if<std::string>(&found)) return error(from, path, *why);
    auto* unit = &std::get<Target>(found);
    server::AppContext& ctx = *unit->ctx;
    const std::string what = rest.substr(slash + 1);
    if (what == "scenes" || what.starts_with("scene/"))
        return handle_scene(message, from, sender, *unit, what);
    if (message.args.size() > 1) return error(from, path, "one value at most");
    SourceScope source({Source::osc, sender});

    if (what == "recall") {
        if (message.args.empty()) return send(from, {path, {std::int64_t{ctx.dsp.state().preset}}});
        if (const auto refusal = _refusal(base_, "/api/preset/recall"))
            return error(from, path, *refusal);
        json body = {{"preset", _json_of(message.args[0])}};
        // A recall reads the unit again for a second or more: not on the receiving thread.
        base_.background.spawn([this, unit = *unit, body, from, path, sender] {
            SourceScope scope({Source::osc, sender});
            try {
                const ojson answer = server::api_preset_recall(*unit.ctx, body);
                if (answer["ok"] != true) return error(from, path, _not_sent(answer));
                send(from, {path, {std::int64_t{unit.ctx->dsp.state().preset}}});
            } catch (const std::exception& e) {
                error(from, path, e.what());
            }
        });
        return;
    }

    std::string why;
    const auto plan = plan_of(what, why);
    if (!plan) return error(from, path, why);
    try {
        if (!message.args.empty()) {
            if (const auto refusal = _refusal(base_, plan->api)) return error(from, path, *refusal);
            // A command of one value needs nothing of the live preset: it goes out at once.
            const bool alone = plan->members.empty() && plan->route_bit < 0;
            const json body = alone ? body_of(*plan, ojson::object(), {}, _json_of(message.args[0]))
                                    : body_of(*plan, server::get_livestate(ctx, {}), _unread(ctx),
                                              _json_of(message.args[0]));
            const ojson answer = plan->route(ctx, body);
            if (answer["ok"] != true) return error(from, path, _not_sent(answer));
        }
        // The value the unit now holds, after the encoding's rounding.
        const auto value = _value_of(value_of(*plan, server::get_livestate(ctx, {}), _unread(ctx)));
        if (!value) return error(from, path, "not read from the unit");
        send(from, {path, {*value}});
    } catch (const NotRead& e) {
        error(from, path, e.what());
    }
}

void OscServer::handle_scene(const Message& message, const sockaddr_in& from,
                             const std::string& sender, const Target& unit,
                             const std::string& what) {
    const std::string& path = message.path;
    server::AppContext& ctx = *unit.ctx;
    if (what == "scenes") {
        if (!message.args.empty()) return error(from, path, "the list is only asked for");
        if (const auto refusal = _refusal(base_, "/api/scenes", "GET"))
            return error(from, path, *refusal);
        return send(from, {path, scene_names(server::api_scenes(ctx, {}))});
    }
    if (what != "scene/recall") return error(from, path, "no such address");
    if (message.args.empty()) {
        const auto recalled = scene_recalled(server::api_scenes(ctx, {}));
        if (!recalled) return error(from, path, "no scene recalled yet");
        return send(from, {path, *recalled});
    }
    for (const char* api : {"/api/scenes/recall", "/api/plans/apply"})
        if (const auto refusal = _refusal(base_, api)) return error(from, path, *refusal);
    json body;
    try {
        body = scene_recall_body(message.args, server::api_scenes(ctx, {}));
    } catch (const SceneValueRefused& e) {
        return error(from, path, e.what());
    }
    // The plan is read again, sent and verified: seconds, not on the receiving thread.
    base_.background.spawn([this, unit, body, from, path, sender] {
        SourceScope scope({Source::osc, sender});
        try {
            const ojson made = server::api_scenes_recall(*unit.ctx, body);
            const ojson applied = server::api_plans_apply(*unit.ctx, {{"id", made["plan"]["id"]}});
            const ojson& outcome = applied["units"].at(0);
            const std::string result = outcome["result"];
            if (result != "applied")
                return error(
                    from, path,
                    "not applied: " + result +
                        (outcome.contains("error") ? ": " + outcome["error"].get<std::string>()
                                                   : std::string()));
            send(from,
                 {path,
                  {body["name"].get<std::string>(), made["plan"]["count"].get<std::int64_t>()}});
        } catch (const std::exception& e) {
            error(from, path, e.what());
        }
    });
}

void OscServer::on_event(const UnitEvent& event) {
    {
        std::lock_guard lock(mutex_);
        if (subscribers_.empty()) return;
    }
    const std::string unit = std::string(ROOT) + number_of(event.unit);
    std::vector<Message> messages;
    if (event.kind == EventKind::change && event.before) {
        for (const auto& change : reader_.read(*event.before, event.frame)) {
            if (change.path.empty()) continue;
            if (auto value = _value_of(change.to))
                messages.push_back({unit + "/" + change.path, {*value}});
        }
    } else if (event.kind != EventKind::change) {
        messages.push_back({event.unit.empty() ? "/d73/event" : unit + "/event",
                            {std::string(kind_name(event.kind)), event.detail}});
    }
    to_subscribers(messages);
}

void OscServer::to_subscribers(const std::vector<Message>& messages) {
    if (messages.empty()) return;
    std::vector<sockaddr_in> to;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [key, s] : subscribers_)
            if (s.expires > now) to.push_back(s.to);
    }
    for (const auto& address : to)
        for (const auto& m : messages) send(address, m);
}

void OscServer::tick_loop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        std::erase_if(subscribers_, [&](const auto& s) { return s.second.expires <= now; });
        auto next = now + std::chrono::hours(1);
        std::vector<sockaddr_in> due;
        for (auto& [key, s] : subscribers_) {
            next = std::min(next, s.expires);
            if (s.rate <= 0) continue;
            if (s.next_meters <= now) {
                due.push_back(s.to);
                s.next_meters =
                    now + std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / s.rate));
            }
            next = std::min(next, s.next_meters);
        }
        if (!due.empty()) {
            lock.unlock();
            std::vector<Message> meters;
            std::vector<std::pair<std::string, server::AppContext*>> units = {{"1", &base_}};
            std::vector<std::shared_ptr<server::Unit>> listed;
            if (base_.units) listed = base_.units->units();
            for (std::size_t k = 0; k < listed.size(); ++k)
                units.emplace_back(std::to_string(k + 2), &listed[k]->context());
            for (const auto& [number, ctx] : units) {
                const Meters m = ctx->dsp.state().meters;
                Message message{std::string(ROOT) + number + "/meters", {}};
                for (double v : m.inputs) message.args.emplace_back(static_cast<float>(v));
                for (double v : m.outputs) message.args.emplace_back(static_cast<float>(v));
                meters.push_back(std::move(message));
            }
            for (const auto& address : due)
                for (const auto& m : meters) send(address, m);
            lock.lock();
            continue;
        }
        changed_.wait_until(lock, next);
    }
}

}  // namespace d73::osc
