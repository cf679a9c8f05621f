#include "server/app.hpp"

#include <cctype>
#include <map>
#include <set>

#include "server/fields.hpp"
#include "server/live_routes.hpp"
#include "server/network_routes.hpp"
#include "server/preset_routes.hpp"
#include "server/request_guard.hpp"
#include "server/thread_queue.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

using JsonHandler = ojson (*)(AppContext&, const json&);

enum class Kind {
    page,       // text/html
    read,       // answers JSON, reads no body
    no_body,    // POST that does not read its body
    json_body,  // POST whose body must be JSON
};

struct Route {
    const char* method;
    const char* path;
    const char* handler;
    Kind kind;
    JsonHandler fn;
};

// The whole route table, in the order the server declares it.
const Route ROUTES[] = {
    {"GET", "/", "index", Kind::page, nullptr},
    {"GET", "/api/state", "get_state", Kind::read, get_state},
    {"GET", "/api/livestate", "get_livestate", Kind::read, get_livestate},
    {"GET", "/api/meters", "get_meters", Kind::read, get_meters},
    {"POST", "/api/gain", "api_gain", Kind::json_body, api_gain},
    {"POST", "/api/mute", "api_mute", Kind::json_body, api_mute},
    {"POST", "/api/phase", "api_phase", Kind::json_body, api_phase},
    {"POST", "/api/delay", "api_delay", Kind::json_body, api_delay},
    {"POST", "/api/matrix", "api_matrix", Kind::json_body, api_matrix},
    {"POST", "/api/limiter", "api_limiter", Kind::json_body, api_limiter},
    {"POST", "/api/matrix_level", "api_matrix_level", Kind::json_body, api_matrix_level},
    {"POST", "/api/generator", "api_generator", Kind::json_body, api_generator},
    {"POST", "/api/io_mode", "api_io_mode", Kind::json_body, api_io_mode},
    {"POST", "/api/link", "api_link", Kind::json_body, api_link},
    {"POST", "/api/eq_bypass", "api_eq_bypass", Kind::json_body, api_eq_bypass},
    {"POST", "/api/name", "api_name", Kind::json_body, api_name},
    {"POST", "/api/eq", "api_eq", Kind::json_body, api_eq},
    {"POST", "/api/eq_all", "api_eq_all", Kind::json_body, api_eq_all},
    {"POST", "/api/gate", "api_gate", Kind::json_body, api_gate},
    {"POST", "/api/comp", "api_comp", Kind::json_body, api_comp},
    {"POST", "/api/hpf", "api_hpf", Kind::json_body, api_hpf},
    {"POST", "/api/lpf", "api_lpf", Kind::json_body, api_lpf},
    {"POST", "/api/preset/recall", "api_preset_recall", Kind::json_body, api_preset_recall},
    {"POST", "/api/preset/store", "api_preset_store", Kind::json_body, api_preset_store},
    {"POST", "/api/preset/name", "api_preset_name", Kind::json_body, api_preset_name},
    {"POST", "/api/aes", "api_aes", Kind::json_body, api_aes},
    {"POST", "/api/connect", "api_connect", Kind::no_body, api_connect},
    {"POST", "/api/refresh", "api_refresh", Kind::no_body, api_refresh},
    {"GET", "/api/interfaces", "api_interfaces", Kind::read, api_interfaces},
    {"POST", "/api/unit_ip", "api_unit_ip", Kind::json_body, api_unit_ip},
    {"GET", "/api/prs/list", "api_prs_list", Kind::read, api_prs_list},
    {"POST", "/api/prs/load", "api_prs_load", Kind::json_body, api_prs_load},
    {"POST", "/api/prs/push", "api_prs_push", Kind::json_body, api_prs_push},
    {"POST", "/api/prs/save", "api_prs_save", Kind::json_body, api_prs_save},
};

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
    res.set_content(answer.dump(-1, ' ', false, ojson::error_handler_t::replace), "application/json");
}

httplib::Server::Handler _handler(AppContext& ctx, const Route& route) {
    return [&ctx, &route](const httplib::Request& req, httplib::Response& res) {
        json body;
        if (route.kind == Kind::json_body) {
            // Refused before any field is read, so nothing reaches the unit.
            if (!_declares_json(req)) return _plain(res, 415, "request body must be application/json");
            body = json::parse(req.body, nullptr, false);
            if (body.is_discarded()) return _plain(res, 400, "request body is not valid JSON");
        }
        try {
            if (route.kind == Kind::page) {
                res.status = 200;
                res.set_content(index(ctx), "text/html; charset=utf-8");
                return;
            }
            _answer(res, route.fn(ctx, body));
        } catch (const std::exception& e) {
            _plain(res, 500, std::string(route.handler) + ": " + e.what());
        }
    };
}

void _register(httplib::Server& server, const std::string& method, const std::string& path,
               httplib::Server::Handler handler) {
    if (method == "GET") server.Get(path, std::move(handler));
    else if (method == "POST") server.Post(path, std::move(handler));
    else if (method == "PUT") server.Put(path, std::move(handler));
    else if (method == "PATCH") server.Patch(path, std::move(handler));
    else if (method == "DELETE") server.Delete(path, std::move(handler));
    else if (method == "OPTIONS") server.Options(path, std::move(handler));
}

}  // namespace

BackgroundTasks::~BackgroundTasks() { join_all(); }

void BackgroundTasks::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // Finished tasks are joined here, so a long-running program keeps no dead threads.
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks_.push_back({std::thread([task = std::move(task), done] {
                          task();
                          done->store(true);
                      }),
                      done});
}

void BackgroundTasks::join_all() {
    std::vector<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& t : tasks)
        if (t.thread.joinable()) t.thread.join();
}

std::filesystem::path AppContext::config_path() const { return data_dir / "config.json"; }

std::vector<std::string> route_table() {
    std::vector<std::string> names;
    for (const auto& r : ROUTES) names.push_back(std::string(r.method) + " " + r.path);
    return names;
}

std::unique_ptr<httplib::Server> make_app(AppContext& ctx) {
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new ThreadPerTask(); };
    server->set_payload_max_length(MAX_BODY_BYTES);
    // Clients that poll (the page, benchmarks) keep their connection for many requests.
    server->set_keep_alive_max_count(100);
    // Answers go out in two writes; without this each waits for a delayed ACK.
    server->set_tcp_nodelay(true);

    server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const bool host_ok = host_allowed(req.get_header_value("Host"), req.local_port);
        const bool origin_ok = !req.has_header("Origin") || origin_allowed(req.get_header_value("Origin"), req.local_port);
        if (host_ok && origin_ok) return httplib::Server::HandlerResponse::Unhandled;
        _plain(res, 403, "forbidden: the server answers only pages it serves itself");
        return httplib::Server::HandlerResponse::Handled;
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        _plain(res, 500, "internal error");
    });

    std::map<std::string, std::set<std::string>> methods;
    for (const auto& route : ROUTES) {
        _register(*server, route.method, route.path, _handler(ctx, route));
        methods[route.path].insert(route.method);
    }
    // A known path asked with another method is a 405, not a 404.
    for (const auto& [path, allowed] : methods) {
        std::string allow;
        for (const auto& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
        for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
            if (allowed.count(method)) continue;
            _register(*server, method, path, [allow](const httplib::Request&, httplib::Response& res) {
                res.set_header("Allow", allow);
                _plain(res, 405, "method not allowed");
            });
        }
    }
    return server;
}

}  // namespace d73::server
