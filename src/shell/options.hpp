#pragma once
// The programs' command line: --help, --version and --verbose, nothing else. Read before
// anything else starts, so asking for help never binds a port or contacts the unit.

#include <iosfwd>
#include <optional>
#include <string>

namespace d73::shell {

// What the program is, for its usage text.
struct ProgramInfo {
    std::string name;     // "d73-server"
    std::string purpose;  // one line
    std::string verbose;  // what --verbose does, one line
};

struct Options {
    bool verbose = false;
};

// Nothing when the program is to run (with *options filled in); otherwise the exit status
// after --help or --version (0, text on out) or an argument not understood (2, the problem
// and usage on err).
std::optional<int> handle_options(const ProgramInfo& program, int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err, Options& options);

}  // namespace d73::shell
