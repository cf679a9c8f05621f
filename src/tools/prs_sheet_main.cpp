// prs_sheet: the setup sheets of prs_parser (--sheet, --csv), which runs it for them.

#include <iostream>
#include <string>
#include <vector>

#include "tools/sheet_tool.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return d73::tools::sheet_main(args, std::cout, std::cerr);
}
