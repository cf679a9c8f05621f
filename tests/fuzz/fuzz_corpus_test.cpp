// Replays one fuzz entry's corpus (D73_FUZZ_CORPUS) as a plain test named D73_FUZZ_SUITE. An entry
// returns 0 whatever happens, as libFuzzer wants; its checks are traps, so a broken promise ends
// this program, and the input it was given is named on the way out.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "prs/file_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace d73 {
namespace {

std::string replaying;  // the input being replayed, for the signal handler

extern "C" void _name_the_input(int sig) {
    const char head[] = "\nfuzz entry failed on ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, replaying.data(), replaying.size());
    (void)!::write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

TEST(D73_FUZZ_SUITE, EveryCorpusInputKeepsTheEntrysPromises) {
    const std::filesystem::path dir = D73_FUZZ_CORPUS;
    for (int sig : {SIGILL, SIGTRAP, SIGSEGV, SIGABRT, SIGFPE}) std::signal(sig, _name_the_input);
    int count = 0;
    // Seeds, and under found/ the inputs fuzz runs kept for the coverage they add.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const Bytes b = read_file_bytes(entry.path());
        replaying = entry.path().string();
        LLVMFuzzerTestOneInput(b.data(), b.size());
        ++count;
    }
    EXPECT_GT(count, 0) << dir;
}

}  // namespace
}  // namespace d73
