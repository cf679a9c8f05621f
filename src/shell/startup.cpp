/*
 * Builds the application from its settings file and brings it to life. Loading only wires the
 * parts together around one shared context: the connection, event bus, history, units, rig and web
 * app. Starting then runs in a fixed order: the HTTP thread, remote access, the further units, the
 * first unit's handshake, its background loops and finally OSC. A failed handshake or a taken OSC
 * port is logged and the program carries on, whereas an error while loading ends in a null
 * application.
 */
#include "shell/startup.hpp"

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include "access/access_state.hpp"
#include "access/remote_settings.hpp"
#include "common/ipv4.hpp"
#include "common/log.hpp"
#include "history/history.hpp"
#include "rig/rig.hpp"
#include "server/config.hpp"
#include "server/remote_listener.hpp"
#include "server/rig_routes.hpp"
#include "server/safety_routes.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"

namespace d73::shell {

// A "unit_ip" that is missing, empty or not text gives DSP_HOST_DEFAULT.
std::string unit_host(const nlohmann::ordered_json& settings) {
    const auto it = settings.find("unit_ip");
    if (it != settings.end() && it->is_string() && !it->get<std::string>().empty()) {
        // An address in its canonical form, so that the unit list and the connection agree;
        // any other text stays as written and only makes the connection fail with its cause.
        const std::string text = it->get<std::string>();
        return canonical_ipv4(text).value_or(text);
    }
    return DSP_HOST_DEFAULT;
}

// A missing key gives the default silently; a value of the wrong type or out of range, such as
// 70000 or "9000" in quotes, gives it with a warning. 0 passes the check and later makes start_osc
// leave OSC off.
int osc_port(const nlohmann::ordered_json& settings) {
    const auto it = settings.find("osc_port");
    if (it != settings.end() && it->is_number_integer()) {
        // Read wide, so that a value such as 4294967297 is refused by the range check rather than
        // narrowed to 1.
        const auto port = it->get<long long>();
        if (port >= 0 && port <= 65535) return static_cast<int>(port);
    }
    if (it != settings.end())
        log::warning("osc_port in the settings is no port of 0-65535: OSC takes " +
                     std::to_string(osc::OSC_PORT_DEFAULT));
    return osc::OSC_PORT_DEFAULT;
}

// Returns the text the bare server prints after its address, empty when the port is 0. A
// std::system_error from the server's constructor turns into that text and a warning instead of
// stopping the start-up.
std::string start_osc(Application& application) {
    if (application.osc_port == 0) return {};
    try {
        application.osc = std::make_unique<osc::OscServer>(*application.ctx, application.osc_port,
                                                           application.dsp->timing());
    } catch (const std::system_error& e) {
        const std::string why = e.code().value() == EADDRINUSE ? "the port is taken" : e.what();
        log::warning("OSC off: cannot listen on UDP 127.0.0.1:" +
                     std::to_string(application.osc_port) + ": " + why);
        return "  OSC off: UDP port " + std::to_string(application.osc_port) + " is not free\n\n";
    }
    const std::string where = "127.0.0.1:" + std::to_string(application.osc->port());
    log::info("OSC listening on UDP " + where);
    return "  OSC listening on UDP " + where + "\n\n";
}

std::string unit_name(const nlohmann::ordered_json& settings) {
    const auto it = settings.find(server::UNIT_NAME_KEY);
    if (it != settings.end() && it->is_string())
        if (const auto name = server::checked_unit_name(it->get<std::string>())) return *name;
    return "Unit 1";
}

std::unique_ptr<Application> load_application(const Dirs& dirs) {
    auto application = std::make_unique<Application>();
    application->dirs = dirs;
    const auto settings = load_config(dirs.data_dir / CONFIG_FILE_NAME);
    application->address =
        std::make_shared<UnitAddress>(unit_host(settings), DSP_PORT, unit_name(settings));
    application->dsp = std::make_unique<DSPConnection>(application->address);
    application->ctx.reset(new server::AppContext{
        *application->dsp, application->address, dirs.resource_dir, dirs.data_dir, {}});
    // The history first, so it holds every unit's events from the first handshake on.
    auto& ctx = *application->ctx;
    ctx.events = std::make_shared<EventBus>(application->dsp->timing().event_delivery);
    ctx.history = std::make_shared<history::History>(dirs.data_dir / history::HISTORY_FILE_NAME,
                                                     application->dsp->timing().history_commit);
    // The callback keeps its own shared pointer, so the history lives at least as long as the
    // callback does.
    ctx.events->take([history = ctx.history](const UnitEvent& e) { history->take(e); });
    application->dsp->publish_events(ctx.events);
    // The safety net first: further units copy the first unit's switches.
    server::install_safety_net(*application->ctx, settings);
    application->ctx->units =
        std::make_shared<server::UnitRegistry>(application->dsp->timing(), DSP_PORT);
    server::load_units(*application->ctx, settings);
    application->ctx->rig = std::make_shared<rig::Rig>();
    server::open_last_show(*application->ctx, settings);
    application->ctx->access =
        std::make_shared<access::AccessState>(dirs.data_dir / access::ACCESS_FILE_NAME);
    application->ctx->remote = std::make_shared<server::RemoteListener>(*application->ctx);
    application->remote_settings = access::remote_settings(settings);
    application->app = server::make_app(*application->ctx);
    application->osc_port = osc_port(settings);
    return application;
}

// Both programs take the null result as the sign to exit with status 1; the cause is already on
// `err` by then.
std::unique_ptr<Application> load_or_report(std::string_view program, std::ostream& err) {
    try {
        return load_application(locate_dirs(program_dir(), home_dir()));
    } catch (const std::exception& e) {
        err << program << ": " << e.what() << "\n";
        return nullptr;
    }
}

// Blocks until the first handshake has succeeded or failed, while the page is already being
// served. The caller must join or detach `serving`, since destroying a joinable std::thread ends
// the process.
Started start_and_connect(Application& application,
                          const DSPConnection::HandshakeProgress& progress) {
    Started started;
    server::HttpServer& http = *application.app;
    // The thread keeps a reference to the server inside `application`, which must therefore
    // outlive it.
    started.serving = std::thread([&http] { http.serve(); });
    start_remote(application);
    start_units(application);
    {
        // The tag ends with this block, so the OSC lines logged below do not carry the unit's
        // name.
        const log::TagScope tag(unit_tag(application.address));
        try {
            started.connected = application.dsp->connect(progress);
        } catch (const std::exception& e) {
            // The keep-alive loop keeps trying.
            log::warning(std::string("Connection failed: ") + e.what());
        }
    }
    // Runs after a failed handshake too, because the retries come from these loops.
    start_loops(application);
    started.osc_line = start_osc(application);
    return started;
}

// The detached threads hold a reference to the connection and are never joined, so `application`
// has to stay alive until the process ends.
void start_loops(Application& application) {
    DSPConnection& dsp = *application.dsp;
    // Their lines name the first unit once there are several.
    std::thread([&dsp, tag = unit_tag(application.address)] {
        const log::TagScope scope(tag);
        dsp.heartbeat_loop();
    }).detach();
    std::thread([&dsp, tag = unit_tag(application.address)] {
        const log::TagScope scope(tag);
        dsp.receive_loop();
    }).detach();
}

void note_program(Application& application, EventKind kind) {
    UnitEvent event;
    event.kind = kind;
    event.source = {Source::program, {}};
    event.detail = kind == EventKind::program_start ? "Program started" : "Program stopped";
    if (application.ctx->events) application.ctx->events->publish(std::move(event));
    // Both programs leave through std::_Exit, which runs no destructors, so a stop has to be
    // flushed here. The bus goes first, since it hands its events to the history, which is flushed
    // after it.
    if (kind == EventKind::program_stop && application.ctx->events) {
        application.ctx->events->flush();
        if (application.ctx->history) application.ctx->history->flush();
    }
}

void start_remote(Application& application) {
    if (application.remote_settings.enabled)
        application.ctx->remote->apply(application.remote_settings);
}

void start_units(Application& application) {
    if (application.ctx->units) application.ctx->units->start_all();
}

}  // namespace d73::shell
