// Replays the fuzz corpus as a plain test.

#include <gtest/gtest.h>

#include <filesystem>

#include "prs/file_bytes.hpp"

// Runs each file of the corpus directory through the fuzz entry point, which returns 0 for decoded
// and refused input alike. A broken size check there traps and ends the whole test process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace d73 {
namespace {

TEST(PrsFuzzCorpus, EveryInputDecodesOrIsRefused) {
    const auto dir = std::filesystem::path(D73_SOURCE_DIR) / "tests" / "prs" / "fuzz_corpus";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const Bytes b = read_file_bytes(entry.path());
        EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0) << entry.path();
        ++count;
    }
    // With an empty directory the loop would pass without testing anything.
    EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace d73
