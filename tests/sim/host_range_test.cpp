// The addresses of --hosts.

#include <gtest/gtest.h>

#include "sim/host_range.hpp"

namespace d73::sim {
namespace {

using Hosts = std::vector<std::string>;

// Feeds host_range one text per row and expects either the full list of addresses or nullopt for
// text it must refuse whole. The part after the dash may be a full address or just a last part,
// and a lone address is a range of one.
TEST(HostRange, CountsUpTheLastPartAndRefusesAnythingElse) {
    const struct {
        const char* text;
        std::optional<Hosts> hosts;
    } rows[] = {
        {"127.0.1.1-127.0.1.3", Hosts{"127.0.1.1", "127.0.1.2", "127.0.1.3"}},
        {"127.0.1.1-3", Hosts{"127.0.1.1", "127.0.1.2", "127.0.1.3"}},
        {"127.0.1.7", Hosts{"127.0.1.7"}},
        {"127.0.1.7-7", Hosts{"127.0.1.7"}},
        {"127.0.1.3-1", std::nullopt},
        {"127.0.1.1-127.0.2.3", std::nullopt},
        {"127.0.1.1-256", std::nullopt},
        {"127.0.1-3", std::nullopt},
        {"127.0.1.1-", std::nullopt},
        {"127.0.1.x-3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(host_range(row.text), row.hosts) << row.text;
    // Both ends count: 255 - 0 + 1 = 256 addresses.
    EXPECT_EQ(host_range("127.0.1.0-255")->size(), 256u);
}

}  // namespace
}  // namespace d73::sim
