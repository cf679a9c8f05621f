#include "shell/startup.hpp"

#include <thread>

#include "access/access_state.hpp"
#include "access/remote_settings.hpp"
#include "common/ipv4.hpp"
#include "server/config.hpp"
#include "server/remote_listener.hpp"
#include "server/safety_routes.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"

namespace d73::shell {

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
    // The safety net first: further units copy the first unit's switches.
    server::install_safety_net(*application->ctx, settings);
    application->ctx->units =
        std::make_shared<server::UnitRegistry>(application->dsp->timing(), DSP_PORT);
    server::load_units(*application->ctx, settings);
    application->ctx->access =
        std::make_shared<access::AccessState>(dirs.data_dir / access::ACCESS_FILE_NAME);
    application->ctx->remote = std::make_shared<server::RemoteListener>(*application->ctx);
    application->remote_settings = access::remote_settings(settings);
    application->app = server::make_app(*application->ctx);
    return application;
}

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

void start_remote(Application& application) {
    if (application.remote_settings.enabled)
        application.ctx->remote->apply(application.remote_settings);
}

void start_units(Application& application) {
    if (application.ctx->units) application.ctx->units->start_all();
}

}  // namespace d73::shell
