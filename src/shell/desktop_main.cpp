// d73-desktop: the application in its own window, served on a free loopback port.

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>


#include "shell/ready.hpp"
#include "shell/startup.hpp"
#include "shell/window_gtk.hpp"

int main() {
    using namespace d73;
    std::unique_ptr<shell::Application> application;
    try {
        application = shell::load_application(shell::locate_dirs(shell::program_dir(), shell::home_dir()));
    } catch (const std::exception& e) {
        std::cerr << "d73-desktop: " << e.what() << "\n";
        return 1;
    }
    auto& dsp = *application->dsp;

    const int port = shell::_free_port();
    try {
        dsp.connect();
    } catch (...) {
        // The keep-alive loop keeps trying.
    }
    shell::start_loops(dsp);

    httplib::Server& server = *application->app;
    std::thread([&server, port] { server.listen("127.0.0.1", port); }).detach();
    shell::wait_until_ready(port);

    const bool shown = shell::run_window({shell::APP_TITLE, "http://127.0.0.1:" + std::to_string(port) + "/"});
    if (!shown) std::cerr << "d73-desktop: cannot open a window (no display)\n";
    // Background threads end with the process; nothing is shut down in order.
    std::_Exit(shown ? 0 : 1);
}
