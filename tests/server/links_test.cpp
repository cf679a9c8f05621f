/*
 * Checks which list of configurations link_configurations returns for a block of link masks.
 */
#include <gtest/gtest.h>

#include "server/links.hpp"

namespace d73::server {
namespace {

using Configs = std::vector<std::vector<long long>>;

TEST(ServerLinks, Configurations) {
    // Bit i of a mask stands for entry i, so 3 covers the first two entries and 12 the next two.
    // In the first row, entries 2 and 3 hold their own bits 4 and 8 until their group comes in as
    // 12 and 0. In the last, 5 covers entries 0 and 2, so entry 1 gets 2.
    const struct {
        const char* what;
        std::vector<long long> masks;
        Configs want;
    } rows[] = {
        {"four output pairs: one more master per configuration",
         {3, 0, 12, 0, 48, 0, 192, 0},
         {{3, 0, 4, 8, 16, 32, 64, 128},
          {3, 0, 12, 0, 16, 32, 64, 128},
          {3, 0, 12, 0, 48, 0, 64, 128},
          {3, 0, 12, 0, 48, 0, 192, 0}}},
        {"inputs 1 and 2 linked", {3, 0, 4, 8}, {{3, 0, 4, 8}}},
        {"no master: masks as they are, 0 included", {0, 0, 4, 8}, {{0, 0, 4, 8}}},
        {"all single", {1, 2, 4, 8}, {{1, 2, 4, 8}}},
        {"a group of three", {7, 0, 0, 8}, {{7, 0, 0, 8}}},
        {"bits outside the block cover nothing", {1, 2, 4, 0x18}, {{1, 2, 4, 0x18}}},
        {"an uncovered zero gets its own bit", {5, 0, 0, 8}, {{5, 2, 0, 8}}},
    };
    for (const auto& r : rows) EXPECT_EQ(link_configurations(r.masks), r.want) << r.what;
}

}  // namespace
}  // namespace d73::server
