// d73-server: the application as a console program serving the page on port 5000.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "common/log.hpp"
#include "shell/banner.hpp"
#include "shell/options.hpp"
#include "shell/progress_line.hpp"
#include "shell/startup.hpp"

namespace {

constexpr int SERVER_PORT = 5000;

void _print(const std::string& text) {
    std::cout << text << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace d73;
    const shell::ProgramInfo program{"d73-server", "Serves the control page of the Varizi FIR DSP D73 at http://localhost:5000."};
    if (const auto status = shell::handle_options(program, argc, argv, std::cout, std::cerr)) return *status;

    log::set_format(log::Format::bare_server);
    std::unique_ptr<shell::Application> application;
    try {
        application = shell::load_application(shell::locate_dirs(shell::program_dir(), shell::home_dir()));
    } catch (const std::exception& e) {
        std::cerr << "d73-server: " << e.what() << "\n";
        return 1;
    }

    // The port is taken before anything is printed or sent: a second server must leave the
    // unit's one control connection to the first.
    try {
        application->app->bind_loopback(SERVER_PORT);
    } catch (const std::system_error& e) {
        if (e.code().value() == EADDRINUSE)
            std::cerr << "port " << SERVER_PORT << " is already in use (is another d73-server running?)\n";
        else
            std::cerr << "d73-server: cannot listen on " << e.what() << "\n";
        return 1;
    }

    auto& dsp = *application->dsp;
    _print(shell::banner_text());
    const auto [host, port] = application->address->get();
    // On a terminal, one line follows the handshake; piped, the output stays as it was.
    std::optional<shell::ProgressLine> progress;
    if (shell::is_terminal(STDOUT_FILENO)) {
        progress.emplace(STDOUT_FILENO);
        if (shell::same_terminal(STDOUT_FILENO, STDERR_FILENO)) log::set_before_line([&] { progress->clear(); });
    }
    // Further units connect on their own threads meanwhile.
    shell::start_units(*application);
    bool connected = false;
    try {
        connected = dsp.connect(progress ? DSPConnection::HandshakeProgress([&](int done, int total) {
            progress->show(shell::progress_text(host, port, done, total));
        }) : DSPConnection::HandshakeProgress());
    } catch (const std::exception& e) {
        log::warning(std::string("Connection failed: ") + e.what());
    }
    if (progress) {
        log::set_before_line({});
        progress->clear();
    }
    _print(shell::connection_line(connected, host, port));
    shell::start_loops(dsp);

    _print(shell::address_text("http://localhost:" + std::to_string(SERVER_PORT)));
    application->app->serve();
    // The loops never end; nothing is shut down in order.
    std::_Exit(0);
}
