#pragma once
// The HTTP application: the whole route table and the request guard over HttpServer's
// workers, which grow while long routes (connect, refresh, recall, EQ-all, push) hold them,
// so a long route holds up no other.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "known/known_store.hpp"
#include "plan/plan_book.hpp"
#include "server/answer_cache.hpp"
#include "server/background_tasks.hpp"
#include "server/http_server.hpp"
#include "server/long_operation.hpp"
#include "server/offline_units.hpp"
#include "server/route_pacing.hpp"

namespace d73 {
class DSPConnection;
class EventBus;
class UnitAddress;
namespace history {
class History;
}
}  // namespace d73

namespace d73::rig {
class Rig;
}
namespace d73::access {
class AccessState;
struct Certificate;
struct RemoteSettings;
}  // namespace d73::access

namespace d73::server {

class UnitRegistry;
class RemoteListener;

// Everything the routes work on; the server itself keeps no state.
struct AppContext {
    DSPConnection& dsp;
    std::shared_ptr<UnitAddress> address;
    std::filesystem::path resource_dir;  // index.html, the seed 00_base.prs
    std::filesystem::path data_dir;      // preset files and config.json
    std::filesystem::path config_path() const;
    BackgroundTasks background;
    // Answers of the polled routes, kept per version of what they show.
    AnswerCache state_answer{};
    AnswerCache meters_answer{};
    AnswerCache live_answer{};
    RoutePacing pacing = RoutePacing::real();
    // The units beyond the first; none in a server of one unit. A request naming a unit
    // (`unit`) runs on that unit's own context.
    std::shared_ptr<UnitRegistry> units{};
    // The open show and what acts on the rig; none in a server without shows.
    std::shared_ptr<rig::Rig> rig{};
    // The show's units edited with no unit behind them; only the first unit's is used.
    std::shared_ptr<OfflineUnits> offline = std::make_shared<OfflineUnits>();
    // The plans made and applied, one book for every unit's context.
    std::shared_ptr<plan::PlanBook> plans = std::make_shared<plan::PlanBook>();
    // Where every unit's events go, and the history written from them; none in a server
    // that keeps no history.
    std::shared_ptr<EventBus> events{};
    std::shared_ptr<history::History> history{};
    // The long operations running on this unit (push, restore, recall).
    std::shared_ptr<LongOperations> running = std::make_shared<LongOperations>();
    // What this computer knows of each unit, kept in the data folder; every unit's context
    // shares the first one's.
    std::shared_ptr<known::KnownStore> known =
        std::make_shared<known::KnownStore>(data_dir / "known");
    // Remote access: devices, roles and the show lock; none in a program without it
    // (every request is then this computer's administrator).
    std::shared_ptr<access::AccessState> access{};
    // The HTTPS listener beyond loopback; last, so it stops before the rest goes.
    std::shared_ptr<RemoteListener> remote{};
};

// A server with every route, the guard (loopback Host and Origin, bodies up to 1 MiB,
// whatever their encoding) and 404/405 for the rest. Bind it with bind_loopback and run
// serve(); the context must outlive it.
std::unique_ptr<HttpServer> make_app(AppContext& ctx);

// The same routes on an HTTPS server for the remote listener, every request behind the
// access gate, Host and Origin naming the listener's own address. Bind and run it as any
// library server; none when the certificate cannot be used.
std::unique_ptr<httplib::Server> make_remote_app(AppContext& ctx,
                                                 const access::RemoteSettings& settings,
                                                 const access::Certificate& cert,
                                                 std::stop_token stop);

// The names of the routes in the order the server declares them: "GET /api/state" ...
std::vector<std::string> route_table();

}  // namespace d73::server
