#include "server/app.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "access/access_state.hpp"
#include "access/certificate.hpp"
#include "access/remote_settings.hpp"
#include "common/log.hpp"
#include "server/access_gate.hpp"
#include "server/access_routes.hpp"
#include "server/channel_routes.hpp"
#include "server/eq_text_routes.hpp"
#include "server/feed_route.hpp"
#include "server/fields.hpp"
#include "server/history_routes.hpp"
#include "server/http_server.hpp"
#include "server/known_routes.hpp"
#include "server/live_routes.hpp"
#include "server/network_routes.hpp"
#include "server/plan_routes.hpp"
#include "server/preset_routes.hpp"
#include "server/request_guard.hpp"
#include "server/rig_routes.hpp"
#include "server/route_status.hpp"
#include "server/safety_routes.hpp"
#include "server/scene_routes.hpp"
#include "server/sheet_routes.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"
#include "session/unit_event.hpp"

namespace d73::server {
namespace {

using JsonHandler = ojson (*)(AppContext&, const json&);
using TextHandler = std::shared_ptr<const std::string> (*)(AppContext&);
using PlainHandler = std::string (*)(AppContext&, const json& query);
using DocumentHandler = Document (*)(AppContext&, const json& query);

enum class Kind {
    page,       // text/html
    read,       // answers JSON, reads no body
    polled,     // answers JSON kept per version of what it shows (TextHandler)
    no_body,    // POST that does not read its body
    json_body,  // POST whose body must be JSON
    plain,      // GET answering text/plain from its query fields (PlainHandler)
    may_body,   // POST whose body, when there is one, must be JSON; none reads as {}
    feed,       // GET answering server-sent events until the page goes
    document,   // GET answering a file to save, from its query fields (DocumentHandler)
    query,      // GET answering JSON from its query fields
    access,     // remote access: runs on the first unit with the caller (AccessHandler); a
                // body, when there is one, must be JSON
};

struct Route {
    const char* method;
    const char* path;
    const char* handler;
    Kind kind;
    JsonHandler fn;
    TextHandler text = nullptr;
    PlainHandler plain = nullptr;
    AccessHandler access = nullptr;
    DocumentHandler document = nullptr;
    const char* type = "text/plain; charset=utf-8";  // of a plain answer
    const ControlRoute* control = nullptr;           // a live-control row: its whole route
};

// The route table, in the order the server declares it: these, the live-control rows
// (live_routes.cpp), then the rest.
const Route FIRST_ROUTES[] = {
    {"GET", "/", "index", Kind::page, nullptr},
    {"GET", "/api/state", "get_state", Kind::polled, get_state, state_text},
    {"GET", "/api/livestate", "get_livestate", Kind::polled, get_livestate, livestate_text},
    {"GET", "/api/meters", "get_meters", Kind::polled, get_meters, meters_text},
    {"GET", "/api/stream", "get_stream", Kind::feed, nullptr},
};

const Route LATER_ROUTES[] = {
    {"POST", "/api/eq_all", "api_eq_all", Kind::json_body, api_eq_all},
    {"POST", "/api/eq_import", "api_eq_import", Kind::json_body, api_eq_import},
    {"GET", "/api/eq_export", "api_eq_export", Kind::plain, nullptr, nullptr, api_eq_export},
    {"GET", "/api/sheet", "api_sheet", Kind::document, nullptr, nullptr, nullptr, nullptr,
     api_sheet},
    {"POST", "/api/channel_apply", "api_channel_apply", Kind::json_body, api_channel_apply},
    {"POST", "/api/preset/recall", "api_preset_recall", Kind::json_body, api_preset_recall},
    {"POST", "/api/connect", "api_connect", Kind::no_body, api_connect},
    {"POST", "/api/refresh", "api_refresh", Kind::no_body, api_refresh},
    {"GET", "/api/connection", "get_connection", Kind::read, get_connection},
    {"GET", "/api/interfaces", "api_interfaces", Kind::read, api_interfaces},
    {"POST", "/api/unit_ip", "api_unit_ip", Kind::json_body, api_unit_ip},
    {"GET", "/api/prs/list", "api_prs_list", Kind::read, api_prs_list},
    {"POST", "/api/prs/load", "api_prs_load", Kind::json_body, api_prs_load},
    {"POST", "/api/prs/push", "api_prs_push", Kind::json_body, api_prs_push},
    {"POST", "/api/prs/save", "api_prs_save", Kind::json_body, api_prs_save},
    {"POST", "/api/compare", "api_compare", Kind::json_body, api_compare},
    {"GET", "/api/backups", "api_backups", Kind::read, api_backups},
    {"POST", "/api/backups/restore", "api_backups_restore", Kind::json_body, api_backups_restore},
    {"GET", "/api/verify", "api_verify_listed", Kind::read, api_verify_listed},
    {"POST", "/api/verify", "api_verify", Kind::may_body, api_verify},
    {"POST", "/api/verify/dismiss", "api_verify_dismiss", Kind::may_body, api_verify_dismiss},
    {"GET", "/api/plans", "api_plans", Kind::read, api_plans},
    {"POST", "/api/plans/make", "api_plans_make", Kind::json_body, api_plans_make},
    {"POST", "/api/plans/show", "api_plans_show", Kind::json_body, api_plans_show},
    {"POST", "/api/plans/apply", "api_plans_apply", Kind::json_body, api_plans_apply},
    {"POST", "/api/plans/undo", "api_plans_undo", Kind::json_body, api_plans_undo},
    {"GET", "/api/scenes", "api_scenes", Kind::read, api_scenes},
    {"POST", "/api/scenes/store", "api_scenes_store", Kind::json_body, api_scenes_store},
    {"POST", "/api/scenes/recall", "api_scenes_recall", Kind::json_body, api_scenes_recall},
    {"POST", "/api/scenes/protect", "api_scenes_protect", Kind::json_body, api_scenes_protect},
    {"POST", "/api/scenes/remove", "api_scenes_remove", Kind::json_body, api_scenes_remove},
    {"GET", "/api/known", "api_known", Kind::read, api_known},
    {"POST", "/api/known", "api_known_set", Kind::json_body, api_known_set},
    {"GET", "/api/units", "api_units", Kind::read, api_units},
    {"POST", "/api/units/add", "api_units_add", Kind::json_body, api_units_add},
    {"POST", "/api/units/remove", "api_units_remove", Kind::json_body, api_units_remove},
    {"POST", "/api/units/name", "api_units_name", Kind::json_body, api_units_name},
    {"GET", "/api/shows", "api_shows", Kind::read, api_shows},
    {"POST", "/api/shows/new", "api_shows_new", Kind::json_body, api_shows_new},
    {"POST", "/api/shows/open", "api_shows_open", Kind::json_body, api_shows_open},
    {"POST", "/api/shows/save", "api_shows_save", Kind::may_body, api_shows_save},
    {"POST", "/api/shows/save_as", "api_shows_save_as", Kind::json_body, api_shows_save_as},
    {"POST", "/api/shows/close", "api_shows_close", Kind::may_body, api_shows_close},
    {"GET", "/api/show", "api_show", Kind::read, api_show},
    {"POST", "/api/show/units/add", "api_show_units_add", Kind::json_body, api_show_units_add},
    {"POST", "/api/show/units/change", "api_show_units_change", Kind::json_body,
     api_show_units_change},
    {"POST", "/api/show/units/remove", "api_show_units_remove", Kind::json_body,
     api_show_units_remove},
    {"POST", "/api/show/bind", "api_show_bind", Kind::json_body, api_show_bind},
    {"POST", "/api/show/bind/take", "api_show_bind_take", Kind::json_body, api_show_bind_take},
    {"POST", "/api/show/bind/send", "api_show_bind_send", Kind::json_body, api_show_bind_send},
    {"GET", "/api/rig", "api_rig", Kind::read, api_rig},
    {"POST", "/api/mute_all", "api_mute_all", Kind::may_body, api_mute_all},
    {"GET", "/api/groups", "api_groups", Kind::read, api_groups},
    {"POST", "/api/groups/add", "api_groups_add", Kind::json_body, api_groups_add},
    {"POST", "/api/groups/change", "api_groups_change", Kind::json_body, api_groups_change},
    {"POST", "/api/groups/remove", "api_groups_remove", Kind::json_body, api_groups_remove},
    {"POST", "/api/groups/trim", "api_groups_trim", Kind::json_body, api_groups_trim},
    {"POST", "/api/groups/mute", "api_groups_mute", Kind::json_body, api_groups_mute},
    {"POST", "/api/groups/polarity", "api_groups_polarity", Kind::json_body, api_groups_polarity},
    {"GET", "/api/access", "api_access", Kind::access, nullptr, nullptr, nullptr, api_access},
    {"GET", "/api/access/me", "api_access_me", Kind::access, nullptr, nullptr, nullptr,
     api_access_me},
    {"POST", "/api/access/pair", "api_access_pair", Kind::access, nullptr, nullptr, nullptr,
     api_access_pair},
    {"POST", "/api/access/lock", "api_access_lock", Kind::access, nullptr, nullptr, nullptr,
     api_access_lock},
    {"POST", "/api/access/unlock", "api_access_unlock", Kind::access, nullptr, nullptr, nullptr,
     api_access_unlock},
    {"POST", "/api/access/settings", "api_access_settings", Kind::access, nullptr, nullptr, nullptr,
     api_access_settings},
    {"POST", "/api/access/code", "api_access_code", Kind::access, nullptr, nullptr, nullptr,
     api_access_code},
    {"POST", "/api/access/revoke", "api_access_revoke", Kind::access, nullptr, nullptr, nullptr,
     api_access_revoke},
    {"POST", "/api/access/role", "api_access_role", Kind::access, nullptr, nullptr, nullptr,
     api_access_role},
    {"POST", "/api/access/limits", "api_access_limits", Kind::access, nullptr, nullptr, nullptr,
     api_access_limits},
    {"POST", "/api/access/pin", "api_access_pin", Kind::access, nullptr, nullptr, nullptr,
     api_access_pin},
    {"GET", "/api/events", "api_events", Kind::query, api_events},
    {"GET", "/api/events.csv", "api_events_csv", Kind::plain, nullptr, nullptr, api_events_csv,
     nullptr, nullptr, "text/csv; charset=utf-8"},
};

// The whole table, made once.
const std::vector<Route>& _routes() {
    static const std::vector<Route> routes = [] {
        std::vector<Route> all(std::begin(FIRST_ROUTES), std::end(FIRST_ROUTES));
        for (const ControlRoute& row : control_routes()) {
            Route route{"POST", row.path.data(), row.handler.data(), Kind::json_body, nullptr};
            route.control = &row;
            all.push_back(route);
        }
        all.insert(all.end(), std::begin(LATER_ROUTES), std::end(LATER_ROUTES));
        return all;
    }();
    return routes;
}

constexpr std::size_t REMOTE_WORKERS = 32;

// The kept certificate and key, TLS 1.2 at least: the listener speaks nothing else.
bool _use_certificate(SSL_CTX& ssl, const access::Certificate& cert) {
    const auto read = [](const std::string& pem) {
        return BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    };
    BIO* cert_bio = read(cert.cert_pem);
    BIO* key_bio = read(cert.key_pem);
    X509* x509 = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
    const bool ok = x509 && key && SSL_CTX_set_min_proto_version(&ssl, TLS1_2_VERSION) == 1 &&
                    SSL_CTX_use_certificate(&ssl, x509) == 1 &&
                    SSL_CTX_use_PrivateKey(&ssl, key) == 1 && SSL_CTX_check_private_key(&ssl) == 1;
    X509_free(x509);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return ok;
}

bool _declares_json(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view want = "application/json";
    if (type.compare(0, want.size(), want) != 0) return false;
    return type.size() == want.size() || type[want.size()] == ';' || type[want.size()] == ' ';
}

void _plain(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(message, "text/plain; charset=utf-8");
}

void _answer(httplib::Response& res, const ojson& answer) {
    res.status = 200;
    res.set_content(json_text(answer), "application/json");
}

bool _has_body_method(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// Whether the request announces a body at all.
bool _declares_body(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) return true;
    const std::string length = req.get_header_value("Content-Length");
    return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

// The Content-Length the request announces, 0 when none; an unreadable one counts as
// too long.
std::uint64_t _announced_length(const httplib::Request& req) {
    if (!req.has_header("Content-Length")) return 0;
    const std::string text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size()) return UINT64_MAX;
    return length;
}

// The request body, up to MAX_BODY_BYTES whatever its encoding; a longer one is refused
// as soon as it passes the limit, before the rest is read. On a refusal the answer is
// made and the connection ends after it, since the rest of the body is still unread.
bool _read_body(const httplib::ContentReader& reader, httplib::Response& res, std::string& body) {
    bool too_long = false;
    const bool whole = reader([&](const char* data, std::size_t size) {
        if (body.size() + size > MAX_BODY_BYTES) {
            too_long = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    if (whole && !too_long) return true;
    close_connection_after_answer();
    res.set_header("Connection", "close");
    if (too_long)
        _plain(res, 413, "request body over 1 MiB");
    else
        _plain(res, 400, "request body could not be read");
    return false;
}

// The unit a request names: `?unit=` on any route, or the `unit` member of a JSON body.
// Null or empty text names none.
std::optional<json> _named_unit(const Route& route, const httplib::Request& req, const json& body,
                                const std::string& text) {
    std::optional<json> named;
    if (req.has_param("unit")) {
        named = req.get_param_value("unit");
    } else if (route.kind == Kind::json_body || route.kind == Kind::no_body) {
        // A route that does not read its body still takes `unit` from it when it is JSON.
        const json parsed =
            route.kind == Kind::json_body ? json() : json::parse(text, nullptr, false);
        const json& object = route.kind == Kind::json_body ? body : parsed;
        if (object.is_object())
            if (const auto it = object.find("unit"); it != object.end()) named = *it;
    }
    if (named && (named->is_null() || (named->is_string() && named->get<std::string>().empty())))
        named.reset();
    return named;
}

// The routes of the unit list take no `unit`: they run on the first unit's context. The
// rig's routes name the show's units by their own ids; the history's routes read `unit` as a
// filter, also of units no longer listed.
bool _on_list(const Route& route) {
    return route.fn == api_units || route.fn == api_units_add || route.fn == api_units_remove ||
           route.fn == api_events || route.plain == api_events_csv || is_rig_path(route.path) ||
           route.fn == api_units_name;
}

// Who a request speaks for: the page names itself and its tab in headers; anyone else is
// the API. The tab is kept only in a short plain form, since it lands in the history.
ChangeSource _source_of(const httplib::Request& req) {
    ChangeSource source;
    const auto named = source_named(req.get_header_value("X-D73-Source"));
    if (named == Source::page || named == Source::undo) source.source = *named;
    std::string tab = req.get_header_value("X-D73-Tab");
    const bool plain =
        tab.size() <= 40 && std::all_of(tab.begin(), tab.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (source.source != Source::api && plain) source.detail = std::move(tab);
    return source;
}

void _json_status(httplib::Response& res, int status, const ojson& answer) {
    res.status = status;
    res.set_content(json_text(answer), "application/json");
}

void _run_access(AppContext& base, const Route& route, const access::Caller& caller,
                 const json& body, httplib::Response& res) {
    AccessAnswer answer = route.access(base, caller, body);
    res.status = answer.status;
    res.set_header("Cache-Control", "no-store");
    if (!answer.set_cookie.empty()) res.set_header("Set-Cookie", answer.set_cookie);
    if (answer.retry_after_s > 0)
        res.set_header("Retry-After", std::to_string(answer.retry_after_s));
    res.set_content(json_text(answer.body), "application/json");
}

void _run(AppContext& base, access::Listener listener, const Route& route,
          const httplib::Request& req, const std::string& text, httplib::Response& res,
          const std::stop_token& stop) {
    // The gate judged the route before its body was read; the caller is read again here,
    // so a device revoked meanwhile is refused all the same.
    const access::Caller caller = caller_of(base, listener, req);
    if (const auto verdict = judge_request(base, caller, req); !verdict.allowed())
        return refuse(base, caller, verdict, req, res);
    json body;
    const bool optional_body = route.kind == Kind::may_body || route.kind == Kind::access;
    if (optional_body && text.empty()) {
        body = json::object();
    } else if (route.kind == Kind::json_body || optional_body) {
        // Refused before any field is read, so nothing reaches the unit.
        if (!_declares_json(req)) return _plain(res, 415, "request body must be application/json");
        body = json::parse(text, nullptr, false);
        if (body.is_discarded()) return _plain(res, 400, "request body is not valid JSON");
    }
    if (route.kind == Kind::access) {
        try {
            return _run_access(base, route, caller, body, res);
        } catch (const BadRequest& e) {
            return _plain(res, 400, std::string(route.handler) + ": " + e.what());
        } catch (const std::exception& e) {
            return _plain(res, 500, std::string(route.handler) + ": " + e.what());
        }
    }
    // The request runs on the context of the unit it names, held for as long as it runs.
    std::shared_ptr<Unit> unit;
    // A show's unit that no session reaches is edited on its show settings.
    std::shared_ptr<OfflineUnit> offline;
    if (const auto named = _named_unit(route, req, body, text); named && !_on_list(route)) {
        if (!named->is_string())
            return _json_status(res, 400, {{"ok", false}, {"error", "unit: not an address"}});
        auto target = base.offline ? base.offline->resolve(base, named->get<std::string>())
                                   : OfflineUnits::Target{nullptr, named->get<std::string>()};
        offline = std::move(target.offline);
        const std::string address = std::move(target.address);
        if (offline) {
            if (route.fn == api_unit_ip || route.fn == api_connect)
                return _answer(res, {{"ok", false}, {"error", OFFLINE_ADDRESS_MESSAGE}});
        } else if (address_key(address) != address_key(base.address->host())) {
            if (base.units) unit = base.units->find(address);
            if (!unit)
                return _json_status(
                    res, 404, {{"ok", false}, {"error", "no unit at " + address + " in the list"}});
            if (route.fn == api_unit_ip)
                return _answer(res, {{"ok", false}, {"error", FIRST_UNIT_MESSAGE}});
        }
    }
    AppContext& ctx = offline ? offline->context() : unit ? unit->context() : base;
    // What the request changed goes back into the show, whichever way it ended.
    struct Keep {
        AppContext& base;
        OfflineUnit* unit;
        ~Keep() {
            if (unit) base.offline->keep(base, *unit);
        }
    } keep{base, std::string_view(route.method) == "POST" ? offline.get() : nullptr};
    // A remote device is named in the history by the name it was paired under.
    ChangeSource asked = _source_of(req);
    if (caller.listener == access::Listener::remote && caller.paired)
        asked.detail = caller.device_name + (asked.detail.empty() ? "" : " / " + asked.detail);
    SourceScope source(std::move(asked));
    // What this request makes the session log names its unit.
    const log::TagScope tag(unit_tag(ctx.address));
    try {
        if (route.kind == Kind::page) {
            res.status = 200;
            res.set_content(index(ctx), "text/html; charset=utf-8");
            return;
        }
        if (route.kind == Kind::plain || route.kind == Kind::query ||
            route.kind == Kind::document) {
            // Query fields go through the same conversions as body fields.
            json query = json::object();
            for (const auto& [key, value] : req.params) query.emplace(key, value);
            if (route.kind == Kind::query) return _answer(res, route.fn(ctx, query));
            res.status = 200;
            if (route.kind == Kind::plain)
                return res.set_content(route.plain(ctx, query), route.type);
            const Document doc = route.document(ctx, query);
            // The name holds only letters, digits, blanks and ".-_" (sheet_routes.cpp).
            res.set_header("Content-Disposition", "attachment; filename=\"" + doc.filename + "\"");
            return res.set_content(doc.bytes, doc.content_type);
        }
        if (route.kind == Kind::feed) {
            // A device revoked while its feed runs loses it at the next beat.
            return start_feed(ctx, base, std::move(unit), res, stop,
                              listener == access::Listener::remote ? paired_check(base, req)
                                                                   : std::function<bool()>());
        }
        if (const auto refusal = limit_refusal(base, caller, route.method, route.path, body))
            return _json_status(res, 403,
                                {{"ok", false}, {"error", *refusal}, {"role", "operator"}});
        if (route.kind == Kind::polled) {
            // The number of the image behind /api/livestate: a page that polls the state
            // reads the live preset again only when it moves.
            res.set_header("X-Live-Version", std::to_string(ctx.dsp.live_version()));
            const auto answer = route.text(ctx);
            res.status = 200;
            res.set_content(answer->data(), answer->size(), "application/json");
            return;
        }
        _answer(res, route.control ? run_control(*route.control, ctx, body) : route.fn(ctx, body));
    } catch (const BadRequest& e) {
        _plain(res, 400, std::string(route.handler) + ": " + e.what());
    } catch (const RouteStatus& e) {
        res.status = e.status;
        res.set_content(json_text(e.answer), "application/json");
    } catch (const std::exception& e) {
        _plain(res, 500, std::string(route.handler) + ": " + e.what());
    }
}

using Answer =
    std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;

// Registers one answer for a method and path. Methods that carry a body read it first,
// within the limit, so no part of it is left to be taken for a next request.
void _register(httplib::Server& server, const std::string& method, const std::string& path,
               Answer answer) {
    if (_has_body_method(method)) {
        httplib::Server::HandlerWithContentReader handler =
            [answer](const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) {
                std::string body;
                if (_read_body(reader, res, body)) answer(req, body, res);
            };
        if (method == "POST")
            server.Post(path, std::move(handler));
        else if (method == "PUT")
            server.Put(path, std::move(handler));
        else if (method == "PATCH")
            server.Patch(path, std::move(handler));
        else
            server.Delete(path, std::move(handler));
        return;
    }
    httplib::Server::Handler handler = [answer](const httplib::Request& req,
                                                httplib::Response& res) {
        answer(req, std::string(), res);
    };
    if (method == "GET")
        server.Get(path, std::move(handler));
    else if (method == "OPTIONS")
        server.Options(path, std::move(handler));
}

}  // namespace

std::filesystem::path AppContext::config_path() const {
    return data_dir / "config.json";
}

std::vector<std::string> route_table() {
    std::vector<std::string> names;
    for (const auto& r : _routes()) names.push_back(std::string(r.method) + " " + r.path);
    return names;
}

namespace {

// Whether a request's Host and Origin name the listener it came to.
using SiteCheck = std::function<bool(const httplib::Request&)>;

// Every route, behind the site check and the access gate of one listener.
void _install(httplib::Server& server, AppContext& ctx, access::Listener listener,
              SiteCheck site_ok, std::stop_token stop) {
    server.set_payload_max_length(MAX_BODY_BYTES);
    server.set_pre_routing_handler([&ctx, listener, site_ok = std::move(site_ok)](
                                       const httplib::Request& req, httplib::Response& res) {
        if (!site_ok(req)) {
            // Its body, if any, stays unread: the connection ends with this answer.
            if (_declares_body(req)) close_connection_after_answer();
            _plain(res, 403, "forbidden: the server answers only pages it serves itself");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Who may ask is known from the head alone: a refused request's body is never read.
        const access::Caller caller = caller_of(ctx, listener, req);
        if (const auto verdict = judge_request(ctx, caller, req); !verdict.allowed()) {
            if (_declares_body(req)) close_connection_after_answer();
            refuse(ctx, caller, verdict, req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (_announced_length(req) > MAX_BODY_BYTES) {
            close_connection_after_answer();
            res.set_header("Connection", "close");
            _plain(res, 413, "request body over 1 MiB");
            return httplib::Server::HandlerResponse::Handled;
        }
        // GET and OPTIONS never read a body; one that was sent ends the connection.
        if (!_has_body_method(req.method) && _declares_body(req)) close_connection_after_answer();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                    std::exception_ptr) { _plain(res, 500, "internal error"); });

    // The library hands every request of a method to one answer, which finds its route by
    // the exact path: the library would try each route's pattern in turn.
    struct Path {
        std::map<std::string, const Route*> by_method;
        std::string allow;  // for a 405
    };
    std::map<std::string, Path, std::less<>> paths;
    for (const auto& route : _routes()) paths[route.path].by_method[route.method] = &route;
    for (auto& [path, known] : paths)
        for (const auto& [method, route] : known.by_method)
            known.allow += (known.allow.empty() ? "" : ", ") + method;
    auto answer = [&ctx, listener, stop, paths = std::move(paths)](const httplib::Request& req,
                                                                   const std::string& body,
                                                                   httplib::Response& res) {
        const auto at = paths.find(req.path);
        // Any other path: its body, if any, was read within the limit like any other.
        if (at == paths.end()) return _plain(res, 404, "not found");
        // HEAD is served as GET, the answer's body left out.
        const auto route = at->second.by_method.find(req.method == "HEAD" ? "GET" : req.method);
        if (route == at->second.by_method.end()) {
            // A known path asked with another method is a 405, not a 404.
            res.set_header("Allow", at->second.allow);
            return _plain(res, 405, "method not allowed");
        }
        _run(ctx, listener, *route->second, req, body, res, stop);
    };
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
        _register(server, method, ".*", answer);
}

}  // namespace

std::unique_ptr<HttpServer> make_app(AppContext& ctx) {
    auto server = std::make_unique<HttpServer>();
    _install(
        *server, ctx, access::Listener::loopback,
        [](const httplib::Request& req) {
            return host_allowed(req.get_header_value("Host"), req.local_port) &&
                   (!req.has_header("Origin") ||
                    origin_allowed(req.get_header_value("Origin"), req.local_port));
        },
        server->stop_token());
    return server;
}

std::unique_ptr<httplib::Server> make_remote_app(AppContext& ctx,
                                                 const access::RemoteSettings& settings,
                                                 const access::Certificate& cert,
                                                 std::stop_token stop) {
    auto server = std::make_unique<httplib::SSLServer>(
        [&cert](SSL_CTX& ssl) { return _use_certificate(ssl, cert); });
    if (!server->is_valid()) return nullptr;
    // A paired tablet keeps a few connections open, each holding a worker while it waits.
    server->new_task_queue = [] { return new httplib::ThreadPool(REMOTE_WORKERS); };
    _install(
        *server, ctx, access::Listener::remote,
        [settings](const httplib::Request& req) {
            return access::remote_host_allowed(req.get_header_value("Host"), settings) &&
                   (!req.has_header("Origin") ||
                    access::remote_origin_allowed(req.get_header_value("Origin"), settings));
        },
        std::move(stop));
    return server;
}

}  // namespace d73::server
