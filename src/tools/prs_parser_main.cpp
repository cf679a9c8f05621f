// prs_parser: summary, JSON dump, byte difference or setup sheet of preset files.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/prs_inspect.hpp"

namespace {

// A run lasts a few milliseconds, and on a virtual machine the first touch of each page
// costs a trap that can take tens of microseconds: the stack and heap a file's dump uses are
// mapped in one call each instead. Where the call is not known, the pages come one by one.
void map_working_memory() {
    constexpr std::size_t PAGE = 4096, HEAP = 128 * 1024, STACK = 96 * 1024;
    const auto page_of = [](const void* p) {
        return reinterpret_cast<std::uintptr_t>(p) & ~(PAGE - 1);
    };
    // The stack below this frame (the file's bytes are read onto it), within what the
    // system reserves for a new program's stack.
    const char here = 0;
    const std::uintptr_t top = page_of(&here);
    ::madvise(reinterpret_cast<void*>(top - STACK), STACK, MADV_POPULATE_WRITE);
    // The heap: freed memory stays with the program, so the dump's allocations reuse it.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    if (void* block = std::malloc(HEAP)) {
        const std::uintptr_t from = page_of(static_cast<char*>(block) + PAGE - 1);
        ::madvise(reinterpret_cast<void*>(from), page_of(static_cast<char*>(block) + HEAP) - from,
                  MADV_POPULATE_WRITE);
        std::free(block);
    }
}

// The sheet is drawn by prs_sheet: loading its drawing libraries would triple the start of
// every other run. It lies beside this program in a build and in lib/d73-control installed;
// found through this program's own path, never through PATH.
int run_sheet_program(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    fs::path program = here / "prs_sheet";
    if (!fs::exists(program, ec))
        program = here.parent_path() / "lib" / "d73-control" / "prs_sheet";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::cerr << "prs_parser: cannot run " << program.string() << ": " << std::strerror(errno)
              << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    map_working_memory();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return d73::tools::prs_main(args, std::cout, std::cerr, run_sheet_program);
}
