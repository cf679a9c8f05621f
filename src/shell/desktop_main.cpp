// d73-desktop: the application in its own window, served on a free loopback port.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

#include "common/log.hpp"
#include "server/closing_question.hpp"
#include "shell/options.hpp"
#include "shell/ready.hpp"
#include "shell/startup.hpp"
#include "shell/window_gtk.hpp"

int main(int argc, char** argv) {
    using namespace d73;
    const shell::ProgramInfo program{
        "d73-desktop", "Shows the control page of the Varizi FIR DSP D73 in a window of its own.",
        "also write information lines and every frame to standard error"};
    shell::Options options;
    if (const auto status =
            shell::handle_options(program, argc, argv, std::cout, std::cerr, options))
        return *status;
    // Warnings only, and one that keeps repeating (no unit, four times a second) once with
    // its count: standard error is often a journal.
    log::set_console({.desktop_information = options.verbose, .collapse = true});

    const auto application = shell::load_or_report(program.name, std::cerr);
    if (!application) return 1;
    const auto [host, unit_port] = application->address->get();

    // The window opens first and follows the handshake; the rest of the start-up runs
    // behind it in the usual order.
    shell::DesktopRun run;
    run.window.title = shell::APP_TITLE;
    run.unit_address = host + ":" + std::to_string(unit_port);
    run.data_dir = application->dirs.data_dir;
    run.icon_dir = shell::program_dir().parent_path() / "share" / "icons";
    run.start =
        [&application](const shell::HandshakeProgress& progress) -> std::optional<std::string> {
        // Bound to a port the system picks and kept, so no other program can take it
        // between choosing and serving.
        int port = 0;
        try {
            port = application->app->bind_loopback(0);
        } catch (const std::system_error& e) {
            std::cerr << "d73-desktop: cannot listen on " << e.what() << "\n";
            return std::nullopt;
        }
        shell::start_and_connect(*application, progress).serving.detach();
        shell::wait_until_ready(port);
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    };
    shell::note_program(*application, EventKind::program_start);
    run.closing = [&application]() -> std::optional<shell::CloseQuestion> {
        const auto question = server::closing_question(*application->ctx);
        if (!question) return std::nullopt;
        return shell::CloseQuestion{question->text, question->generator_on};
    };
    run.switch_off = [&application] { return server::switch_generators_off(*application->ctx); };
    const int status = shell::run_desktop(run);
    shell::note_program(*application, EventKind::program_stop);
    // Background threads end with the process; nothing is shut down in order.
    std::_Exit(status);
}
