// Replays one fuzz entry's corpus (D73_FUZZ_CORPUS) as a plain test.

#include <gtest/gtest.h>

#include <filesystem>

#include "prs/file_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace d73 {
namespace {

TEST(FuzzCorpus, EveryInputIsHandled) {
    const std::filesystem::path dir = D73_FUZZ_CORPUS;
    int count = 0;
    // Seeds, and under found/ the inputs fuzz runs kept for the coverage they add.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const Bytes b = read_file_bytes(entry.path());
        EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0) << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0) << dir;
}

}  // namespace
}  // namespace d73
