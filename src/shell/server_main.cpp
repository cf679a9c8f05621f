// d73-server: the application as a console program serving the page on port 5000.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "common/log.hpp"
#include "shell/banner.hpp"
#include "shell/instance_lock.hpp"
#include "shell/options.hpp"
#include "shell/progress_line.hpp"
#include "shell/startup.hpp"
#include "shell/stop_signals.hpp"

namespace {

constexpr int SERVER_PORT = 5000;

void _print(const std::string& text) {
    std::cout << text << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace d73;
    const shell::ProgramInfo program{
        "d73-server", "Serves the control page of the Varizi FIR DSP D73 at http://localhost:5000.",
        "on a terminal, also show every frame sent to and received from the unit"};
    shell::Options options;
    if (const auto status =
            shell::handle_options(program, argc, argv, std::cout, std::cerr, options))
        return *status;

    shell::hold_stop_signals();
    log::set_format(log::Format::bare_server);
    // A terminal is for reading: the frames (several a second) only when asked, and a line
    // that keeps repeating once with its count. A file or a pipe keeps every line.
    const bool terminal = shell::is_terminal(STDERR_FILENO);
    log::set_console({.frames = !terminal || options.verbose, .collapse = terminal});
    const auto application = shell::load_or_report(program.name, std::cerr);
    if (!application) return 1;

    // One controlling program per data folder, whichever of the two it is.
    shell::LockHolder holder;
    const auto lock =
        shell::InstanceLock::acquire(application->dirs.data_dir, program.name, &holder);
    if (!lock) {
        std::cerr << shell::refusal_text(program.name, application->dirs.data_dir, holder) << "\n";
        return 1;
    }

    shell::note_program(*application, EventKind::program_start);
    shell::on_stop_signal(
        [&application] { shell::note_program(*application, EventKind::program_stop); });

    // The port is taken before anything is printed or sent: a second server must leave the
    // unit's one control connection to the first.
    try {
        application->app->bind_loopback(SERVER_PORT);
    } catch (const std::system_error& e) {
        if (e.code().value() == EADDRINUSE)
            std::cerr << "d73-server: port " << SERVER_PORT
                      << " is already in use (is another d73-server running?)\n";
        else
            std::cerr << "d73-server: cannot listen on " << e.what() << "\n";
        return 1;
    }

    _print(shell::banner_text());
    const auto [host, port] = application->address->get();
    // On a terminal, one line follows the handshake; piped, the output stays as it was.
    std::optional<shell::ProgressLine> progress;
    if (shell::is_terminal(STDOUT_FILENO)) {
        progress.emplace(STDOUT_FILENO);
        if (shell::same_terminal(STDOUT_FILENO, STDERR_FILENO))
            log::set_before_line([&] { progress->clear(); });
    }
    // The page and the API answer from the start; the page follows the handshake.
    auto started = shell::start_and_connect(
        *application, progress ? DSPConnection::HandshakeProgress([&](int done, int total) {
            progress->show(shell::progress_text(host, port, done, total));
        })
                               : DSPConnection::HandshakeProgress());
    if (progress) {
        log::set_before_line({});
        progress->clear();
    }
    _print(shell::connection_line(started.connected, host, port));
    _print(shell::address_text("http://localhost:" + std::to_string(SERVER_PORT)));
    _print(started.osc_line);
    started.serving.join();
    shell::note_program(*application, EventKind::program_stop);
    // The loops never end; nothing is shut down in order.
    std::_Exit(0);
}
