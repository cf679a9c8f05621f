// make-base-prs OUT.prs: writes the seed template.

#include <iostream>

#include "prs/file_bytes.hpp"
#include "tools/base_preset.hpp"

// Exits with 2 on a wrong argument count, 1 when building or writing throws, and 0 once the file
// is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-base-prs OUT.prs\n";
        return 2;
    }
    try {
        d73::write_file_replacing(argv[1], d73::tools::make_base_preset());
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
