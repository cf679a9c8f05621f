/*
 * Turns the command line into either filled options or an exit status. All arguments are read
 * before help or the version is printed, so a stray word after --help still ends with status 2 and
 * nothing on out.
 */
#include "shell/options.hpp"

#include <ostream>
#include <string_view>

#ifndef D73_VERSION
#define D73_VERSION "0"
#endif

namespace d73::shell {
namespace {

std::string _usage(const ProgramInfo& program) {
    return "Usage: " + program.name + " [--verbose] [--help | --version]\n" + program.purpose +
           "\nThe unit's address is the unit_ip member of config.json in the data folder.\n"
           "\n  --verbose  " +
           program.verbose +
           "\n  --help     show this text and exit\n  --version  show the version and exit\n";
}

}  // namespace

std::optional<int> handle_options(const ProgramInfo& program, int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err, Options& options) {
    bool help = false, version = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            // The programs take no file or address: a word without a dash is a stray.
            const char* what = arg.starts_with("-") ? "unknown option" : "unexpected argument";
            // The problem comes before the usage, both on err, so out stays empty for a caller
            // that pipes it.
            err << program.name << ": " << what << " '" << arg << "'\n" << _usage(program);
            return 2;
        }
    }
    // Help wins over the version when both are given, in either order.
    if (help) {
        out << _usage(program);
        return 0;
    }
    if (version) {
        out << program.name << " " << D73_VERSION << "\n";
        return 0;
    }
    // Empty means go on, while 0 means exit, so callers must test whether a value is present and
    // not whether it is nonzero.
    return std::nullopt;
}

}  // namespace d73::shell
