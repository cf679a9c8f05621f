/*
 * Answers the remote access routes by reading the JSON body, calling the shared AccessState or the
 * remote listener, and wrapping the outcome in an AccessAnswer. Refusals a user can act on come
 * back through _fail, mostly with status 200 and "ok" false; malformed fields throw BadRequest,
 * which the dispatcher turns into a 400. Whether the caller may use a route was settled before the
 * handler runs, so the handlers do not check roles again. Changes answer with the state read
 * afresh after the change.
 */
#include "server/access_routes.hpp"

#include <cmath>

#include "access/access_state.hpp"
#include "access/remote_settings.hpp"
#include "common/log.hpp"
#include "server/config.hpp"
#include "server/fields.hpp"
#include "server/remote_listener.hpp"
#include "server/route_members.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

const Members PAIR = {{"code", As::text}, {"name", As::text_or_blank}};
const Members PIN = {{"pin", As::text}};
// Unlike the PIN that unlocks, a new one may be blank: blank text removes the PIN.
const Members NEW_PIN = {{"pin", As::text_or_blank}};
const Members DEVICE = {{"id", As::text}};

access::AccessState& _state(AppContext& base) {
    if (!base.access) throw RouteError("remote access is not set up in this program");
    return *base.access;
}

// Who did it, for the log: never a token.
std::string _who(const access::Caller& caller) {
    if (caller.listener == access::Listener::loopback) return "the page on this computer";
    return "device \"" + caller.device_name + "\"";
}

// Sets "ok" last, over any value already in the body, so a caller that has to report a failure
// with full details must change it afterwards.
AccessAnswer _ok(ojson body = ojson::object()) {
    body["ok"] = true;
    AccessAnswer answer;
    answer.body = std::move(body);
    return answer;
}

AccessAnswer _fail(std::string error, int status = 200) {
    AccessAnswer answer;
    answer.status = status;
    answer.body = {{"ok", false}, {"error", std::move(error)}};
    return answer;
}

access::Role _role_field(const json& body, std::string_view field) {
    const auto name = text_field(body, field);
    const auto role = access::role_from_name(name);
    if (!role) throw BadRequest(std::string(field) + ": not viewer, operator or administrator");
    return *role;
}

// An explicit null means no limit and comes back as none. A number that is not finite is refused,
// since NaN compares false with everything and could not act as a bound.
std::optional<double> _limit_field(const json& body, std::string_view field) {
    const json& value = require(body, field);
    if (value.is_null()) return std::nullopt;
    const double db = num_field(body, field);
    if (!std::isfinite(db)) throw BadRequest(std::string(field) + ": not a number");
    return db;
}

ojson _listener_json(const RemoteListener::Status& status) {
    ojson out = access::remote_settings_json(status.settings);
    out["listening"] = status.listening;
    out["error"] = status.error.empty() ? ojson(nullptr) : ojson(status.error);
    out["fingerprint"] = status.fingerprint.empty() ? ojson(nullptr) : ojson(status.fingerprint);
    return out;
}

}  // namespace

AccessAnswer api_access(AppContext& base, const access::Caller&, const json&) {
    ojson out = _state(base).overview();
    out["remote"] = base.remote ? _listener_json(base.remote->status()) : ojson(nullptr);
    return _ok(std::move(out));
}

// Also answers when the program has no access state: the lock then reads as open and without a
// PIN. "role" is what the caller was given, "acting_role" what it amounts to under the current
// lock. Limits are listed for operators only, the one role they bind.
AccessAnswer api_access_me(AppContext& base, const access::Caller& caller, const json&) {
    const bool locked = base.access && base.access->locked();
    ojson out = {{"listener", caller.listener == access::Listener::loopback ? "local" : "remote"},
                 {"role", access::role_name(caller.role)},
                 {"acting_role", access::role_name(access::acting_role(caller, locked))}};
    out["name"] = caller.paired ? ojson(caller.device_name) : ojson(nullptr);
    out["lock"] =
        base.access ? base.access->lock_json() : ojson{{"locked", false}, {"has_pin", false}};
    if (caller.role == access::Role::operator_ && base.access) {
        const auto limits = base.access->limits();
        out["limits"] = {
            {"input_gain_max_db",
             limits.input_gain_max_db ? ojson(*limits.input_gain_max_db) : ojson(nullptr)},
            {"output_gain_max_db",
             limits.output_gain_max_db ? ojson(*limits.output_gain_max_db) : ojson(nullptr)}};
    }
    return _ok(std::move(out));
}

AccessAnswer api_access_pair(AppContext& base, const access::Caller& caller, const json& body) {
    // The page on this computer needs no pairing, so a code entered there is refused before it is
    // tried and cannot count as a wrong one.
    if (caller.listener != access::Listener::remote)
        return _fail("pairing is for devices that reach this computer over the network", 400);
    const Args args = convert(body, PAIR);
    auto result = _state(base).pair(args.text("code"), args.text("name"));
    if (result.outcome == access::PairOutcome::paired) {
        log::info("Remote access: paired device \"" + result.device.name + "\" as " +
                  std::string(access::role_name(result.device.role)));
        AccessAnswer answer =
            _ok({{"name", result.device.name}, {"role", access::role_name(result.device.role)}});
        // The token leaves in the cookie alone; neither the body nor the log carries it.
        answer.set_cookie = access::device_cookie(result.token);
        return answer;
    }
    // locked_now marks the try that started the lock-out, so that is logged once. Further tries
    // during the lock-out are answered but not logged.
    if (result.locked_now)
        log::warning("Remote access: pairing locked for 5 minutes after five wrong codes");
    else if (result.outcome == access::PairOutcome::wrong)
        log::warning("Remote access: a wrong pairing code was entered");
    // Wrong and expired codes share one text. The try that starts the lock-out already gets the
    // lock-out's text, not "wrong".
    AccessAnswer answer =
        _fail(result.outcome == access::PairOutcome::locked_out || result.locked_now
                  ? "pairing is locked for 5 minutes after five wrong codes"
                  : "wrong or expired code",
              401);
    answer.retry_after_s = result.retry_after_s;
    if (result.retry_after_s) answer.body["retry_after_s"] = result.retry_after_s;
    return answer;
}

AccessAnswer api_access_lock(AppContext& base, const access::Caller& caller, const json&) {
    auto& state = _state(base);
    // Read before locking, so that locking a show that is already locked succeeds without a second
    // log line.
    const bool was = state.locked();
    if (!state.lock()) return _fail("set a PIN for the show lock first");
    if (!was) log::info("Show lock on, by " + _who(caller));
    return _ok({{"lock", state.lock_json()}});
}

AccessAnswer api_access_unlock(AppContext& base, const access::Caller& caller, const json& body) {
    auto& state = _state(base);
    const bool was = state.locked();
    const auto result = state.unlock(convert(body, PIN).text("pin"));
    if (result.unlocked) {
        if (was) log::info("Show lock off, by " + _who(caller));
        return _ok({{"lock", state.lock_json()}});
    }
    // A lock-out is a 429 with the time left, both in the answer's field for the Retry-After
    // header and in the body; a plain wrong PIN below is a 200 with "ok" false.
    if (result.locked_out) {
        log::warning("Show lock: no PIN is taken for 5 minutes after five wrong ones");
        AccessAnswer answer = _fail("no PIN is taken for 5 minutes after five wrong ones", 429);
        answer.retry_after_s = result.retry_after_s;
        answer.body["retry_after_s"] = result.retry_after_s;
        return answer;
    }
    log::warning("Show lock: a wrong PIN was entered");
    return _fail("wrong PIN");
}

AccessAnswer api_access_settings(AppContext& base, const access::Caller&, const json& body) {
    if (!base.remote) throw RouteError("remote access is not set up in this program");
    // Starts from the listener's current settings, so members left out keep their values: a body
    // of {"port": 9000} changes the port and nothing else.
    access::RemoteSettings settings = base.remote->status().settings;
    if (find(body, "enabled")) settings.enabled = truth_field(body, "enabled");
    if (find(body, "address")) settings.address = text_field(body, "address");
    if (find(body, "port")) {
        // Kept wide until the range is checked, so 70000 is refused instead of being narrowed to
        // an int first.
        const long long port = int_field(body, "port");
        if (port < 1 || port > 65535) return _fail("port: not 1 to 65535");
        settings.port = static_cast<int>(port);
    }
    // Checked only when the listener is to run, so remote access can be turned off whatever
    // address is set.
    if (settings.enabled)
        if (const auto refusal = access::settings_refusal(settings)) return _fail(*refusal);
    const auto error = base.remote->apply(settings);
    // Kept only once they work: the next start must not lose a listener that ran.
    const bool saved = !error && update_config(base.config_path(), [&](ojson& record) {
        record[access::REMOTE_ACCESS_KEY] = access::remote_settings_json(settings);
    });
    // The status is read again after apply, so the page sees what the listener really does.
    // "saved" can be false with "ok" true: the settings run now but were not written to the config
    // file.
    ojson out = {{"remote", _listener_json(base.remote->status())}, {"saved", saved}};
    if (error) {
        out["error"] = *error;
        AccessAnswer answer = _ok(std::move(out));
        // _ok has just set this to true; the failure keeps the full body, so the page can show the
        // listener's state beside the error.
        answer.body["ok"] = false;
        return answer;
    }
    return _ok(std::move(out));
}

AccessAnswer api_access_code(AppContext& base, const access::Caller&, const json& body) {
    // A body without a role makes a code for a viewer. A role that is given is read before the
    // listener is checked, so a misspelt one is a 400 even while remote access is off.
    const access::Role role = find(body, "role") ? _role_field(body, "role") : access::Role::viewer;
    // A code can only be used over the remote listener, so none is issued while that is not
    // listening.
    if (!base.remote || !base.remote->status().listening)
        return _fail("remote access is off: turn it on first");
    const auto code = _state(base).issue_code(role);
    if (!code) return _fail("pairing is locked for 5 minutes after five wrong codes");
    log::info("Remote access: a pairing code was made for a device as " +
              std::string(access::role_name(role)));
    return _ok(_state(base).overview());
}

AccessAnswer api_access_revoke(AppContext& base, const access::Caller& caller, const json& body) {
    std::string name;
    // revoke hands back the device's name, which the log line needs and which could not be looked
    // up by id once the device is gone.
    if (!_state(base).revoke(convert(body, DEVICE).text("id"), &name))
        return _fail("no such device");
    log::info("Remote access: device \"" + name + "\" revoked, by " + _who(caller));
    return _ok({{"devices", _state(base).devices_json()}});
}

AccessAnswer api_access_role(AppContext& base, const access::Caller&, const json& body) {
    // Read before set_role is called, so an unknown role name leaves the device as it was.
    const access::Role role = _role_field(body, "role");
    if (!_state(base).set_role(text_field(body, "id"), role)) return _fail("no such device");
    return _ok({{"devices", _state(base).devices_json()}});
}

AccessAnswer api_access_limits(AppContext& base, const access::Caller&, const json& body) {
    access::LevelLimits limits;
    // Both limits are read before either is set, so a bad second member leaves the old pair in
    // force. The pair is replaced as a whole: 6 for the input and null for the output caps inputs
    // at 6 dB and lifts any output limit.
    limits.input_gain_max_db = _limit_field(body, "input_gain_max_db");
    limits.output_gain_max_db = _limit_field(body, "output_gain_max_db");
    _state(base).set_limits(limits);
    return _ok(_state(base).overview());
}

AccessAnswer api_access_pin(AppContext& base, const access::Caller& caller, const json& body) {
    const std::string pin = convert(body, NEW_PIN).text("pin");
    if (const auto refusal = _state(base).set_pin(pin)) return _fail(*refusal);
    // The log tells only whether a PIN was set or removed and by whom, never its digits.
    log::info(pin.empty() ? "Show lock PIN removed, by " + _who(caller)
                          : "Show lock PIN set, by " + _who(caller));
    return _ok({{"lock", _state(base).lock_json()}});
}

}  // namespace d73::server
