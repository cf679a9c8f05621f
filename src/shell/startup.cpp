#include "shell/startup.hpp"

#include <thread>

#include "history/history.hpp"
#include "server/config.hpp"
#include "server/safety_routes.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"

namespace d73::shell {

std::string unit_host(const nlohmann::ordered_json& settings) {
    const auto it = settings.find("unit_ip");
    if (it != settings.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return DSP_HOST_DEFAULT;
}

std::unique_ptr<Application> load_application(const Dirs& dirs) {
    auto application = std::make_unique<Application>();
    application->dirs = dirs;
    const auto settings = load_config(dirs.data_dir / CONFIG_FILE_NAME);
    application->address = std::make_shared<UnitAddress>(unit_host(settings), DSP_PORT);
    application->dsp = std::make_unique<DSPConnection>(application->address);
    application->ctx.reset(new server::AppContext{
        *application->dsp, application->address, dirs.resource_dir, dirs.data_dir, {}});
    // The history first, so it holds every unit's events from the first handshake on.
    auto& ctx = *application->ctx;
    ctx.events = std::make_shared<EventBus>();
    ctx.history = std::make_shared<history::History>(dirs.data_dir / history::HISTORY_FILE_NAME,
                                                     application->dsp->timing().history_commit);
    ctx.events->take([history = ctx.history](const UnitEvent& e) { history->take(e); });
    application->dsp->publish_events(ctx.events);
    // The safety net first: further units copy the first unit's switches.
    server::install_safety_net(*application->ctx, settings);
    application->ctx->units =
        std::make_shared<server::UnitRegistry>(application->dsp->timing(), DSP_PORT);
    server::load_units(*application->ctx, settings);
    application->app = server::make_app(*application->ctx);
    return application;
}

void start_loops(DSPConnection& dsp) {
    std::thread([&dsp] { dsp.heartbeat_loop(); }).detach();
    std::thread([&dsp] { dsp.receive_loop(); }).detach();
}

void note_program(Application& application, EventKind kind) {
    UnitEvent event;
    event.kind = kind;
    event.source = {Source::program, {}};
    event.detail = kind == EventKind::program_start ? "Program started" : "Program stopped";
    if (application.ctx->events) application.ctx->events->publish(std::move(event));
    if (kind == EventKind::program_stop && application.ctx->events) {
        application.ctx->events->flush();
        if (application.ctx->history) application.ctx->history->flush();
    }
}

void start_units(Application& application) {
    if (application.ctx->units) application.ctx->units->start_all();
}

}  // namespace d73::shell
