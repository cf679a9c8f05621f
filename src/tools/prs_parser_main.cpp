// prs_parser: summary, JSON dump or byte difference of preset files.

#include <iostream>
#include <string>
#include <vector>

#include "tools/prs_inspect.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return d73::tools::prs_main(args, std::cout, std::cerr);
}
