#pragma once
// The inspection tool's sheets: `--sheet FILE... OUT.pdf` and `--csv FILE... OUT.csv`, one
// section per preset file and one per unit of a show file (NAME.d73show).

#include <iosfwd>
#include <string>
#include <vector>

namespace d73::tools {

// The whole sheet command line (the tool's arguments, options included); the exit status:
// 0 written, 1 a file that cannot be read or written, 2 a wrong command line.
int sheet_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace d73::tools
