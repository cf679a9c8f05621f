// The word-at-a-time counts and search against a byte-by-byte reading, on lengths and
// offsets that end inside a word and beyond the 255 words that one tally holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "prs/byte_runs.hpp"

namespace d73 {
namespace {

std::size_t plain_not_ff(ByteView v) {
    return static_cast<std::size_t>(
        std::count_if(v.begin(), v.end(), [](auto c) { return c != 0xFF; }));
}

TEST(ByteRuns, AgreeWithAPlainReading) {
    std::mt19937 rng(5);
    for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 2040u, 2041u, 2048u, 4111u, 65536u}) {
        for (int density : {0, 1, 50, 100}) {  // percent of bytes changed
            Bytes a(len), b(len);
            for (auto& c : a) c = rng() % 3 ? 0xFF : static_cast<std::uint8_t>(rng());
            b = a;
            std::size_t changed = 0;
            for (auto& c : b) {
                if (static_cast<int>(rng() % 100) < density) {
                    c = static_cast<std::uint8_t>(c ^ (1u << (rng() % 8)));
                    ++changed;
                }
            }
            SCOPED_TRACE(testing::Message() << "length " << len << ", density " << density);
            EXPECT_EQ(count_not_ff(a), plain_not_ff(a));
            EXPECT_EQ(count_differing(a, b), changed);
            // Every differing position is found in order, from every kind of start.
            std::size_t found = 0;
            for (std::size_t k = first_differing(a, b, 0); k < len;
                 k = first_differing(a, b, k + 1)) {
                ASSERT_NE(a[k], b[k]);
                ++found;
            }
            EXPECT_EQ(found, changed);
            if (len > 3) {
                const auto plain =
                    std::mismatch(a.begin() + 3, a.end(), b.begin() + 3).first - a.begin();
                EXPECT_EQ(first_differing(a, b, 3), static_cast<std::size_t>(plain));
            }
        }
    }
}

TEST(ByteRuns, UnequalLengthsReadOnlyTheShorter) {
    const Bytes a(20, 1), b(13, 1);
    EXPECT_EQ(count_differing(a, b), 0u);
    EXPECT_EQ(first_differing(a, b, 0), 13u);
    EXPECT_EQ(first_differing(a, b, 15), 15u);  // from beyond the shorter: itself
}

}  // namespace
}  // namespace d73
