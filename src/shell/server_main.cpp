// d73-server: the application as a console program serving the page on port 5000.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "common/log.hpp"
#include "shell/banner.hpp"
#include "shell/startup.hpp"

namespace {

constexpr int SERVER_PORT = 5000;

void _print(const std::string& text) {
    std::cout << text << std::flush;
}

}  // namespace

int main() {
    using namespace d73;
    log::set_format(log::Format::bare_server);
    std::unique_ptr<shell::Application> application;
    try {
        application = shell::load_application(shell::locate_dirs(shell::program_dir(), shell::home_dir()));
    } catch (const std::exception& e) {
        std::cerr << "d73-server: " << e.what() << "\n";
        return 1;
    }
    auto& dsp = *application->dsp;

    _print(shell::banner_text());
    const auto [host, port] = application->address->get();
    bool connected = false;
    try {
        connected = dsp.connect();
    } catch (const std::exception& e) {
        log::warning(std::string("Connection failed: ") + e.what());
    }
    _print(shell::connection_line(connected, host, port));
    shell::start_loops(dsp);

    _print(shell::address_text("http://localhost:" + std::to_string(SERVER_PORT)));
    if (!application->app->listen("127.0.0.1", SERVER_PORT)) {
        std::cerr << "d73-server: cannot listen on 127.0.0.1:" << SERVER_PORT << "\n";
        std::_Exit(1);
    }
    // The loops never end; nothing is shut down in order.
    std::_Exit(0);
}
