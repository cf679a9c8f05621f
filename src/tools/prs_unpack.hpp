#pragma once
// A show file's units as preset files: each unit's settings written as "ID NAME.prs", so
// every other mode of the tool reads them.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "rig/show.hpp"

namespace d73::tools {

// "u3 Sub L.prs": the unit's id and name, with every character that is not a letter, a
// digit, a blank, '-', '_' or '.' made '-'.
std::string unit_file_name(const rig::ShowUnit& unit);

// files: the show, then the folder to write into (default: the show's own). Refuses to
// replace a file that exists. Returns the exit status: 0 written, 1 failed, 2 bad usage.
int unpack_main(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace d73::tools
