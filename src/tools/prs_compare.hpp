#pragma once
// The tool's parameter comparison of two preset files.

#include <iosfwd>
#include <string>
#include <vector>

namespace d73::tools {

// One line per difference and a count, or the differences as JSON. Returns 0 when the
// settings are equal, 1 when they differ, 2 when a file cannot be read as a preset file.
int compare_main(const std::vector<std::string>& files, bool as_json, std::ostream& out,
                 std::ostream& err);

}  // namespace d73::tools
