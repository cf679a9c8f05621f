#include "shell/options.hpp"

#include <ostream>
#include <string_view>

#ifndef D73_VERSION
#define D73_VERSION "0"
#endif

namespace d73::shell {
namespace {

std::string _usage(const ProgramInfo& program) {
    return "Usage: " + program.name + " [--help | --version]\n" + program.purpose +
           "\nThe unit's address is the unit_ip member of config.json in the data folder.\n"
           "\n  --help     show this text and exit\n  --version  show the version and exit\n";
}

}  // namespace

std::optional<int> handle_options(const ProgramInfo& program, int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err) {
    if (argc <= 1) return std::nullopt;
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") {
        out << _usage(program);
        return 0;
    }
    if (argc == 2 && arg == "--version") {
        out << program.name << " " << D73_VERSION << "\n";
        return 0;
    }
    // The first argument that is not understood, or one too many.
    const std::string_view bad = (arg == "--help" || arg == "--version") ? std::string_view(argv[2]) : arg;
    err << program.name << ": unknown option '" << bad << "'\n" << _usage(program);
    return 2;
}

}  // namespace d73::shell
