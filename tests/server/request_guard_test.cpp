/*
 * Checks with tables of header values, all against port 5000, which Host and Origin headers the
 * server lets through: loopback names with the server's own port, in either case of letters.
 */
#include <gtest/gtest.h>

#include "server/request_guard.hpp"

namespace d73::server {
namespace {

TEST(ServerRequestGuard, HostHeaders) {
    const struct {
        const char* host;
        bool ok;
    } rows[] = {
        {"127.0.0.1:5000", true},     {"localhost:5000", true},
        {"LocalHost:5000", true},     {"[::1]:5000", true},
        {"127.0.0.1:5001", false},    {"127.0.0.1", false},
        {"localhost", false},         {"", false},
        {"evil.example:5000", false}, {"localhost.evil.example:5000", false},
        {"127.0.0.2:5000", false},    {"::1:5000", false},
    };
    for (const auto& r : rows) EXPECT_EQ(host_allowed(r.host, 5000), r.ok) << r.host;
}

// An origin needs the http scheme as well as an own host and port, so https on the right port is
// refused, and so is the word null.
TEST(ServerRequestGuard, Origins) {
    const struct {
        const char* origin;
        bool ok;
    } rows[] = {
        {"http://127.0.0.1:5000", true}, {"http://localhost:5000", true},
        {"HTTP://[::1]:5000", true},     {"https://127.0.0.1:5000", false},
        {"http://evil.example", false},  {"null", false},
        {"http://127.0.0.1:80", false},  {"http://", false},
    };
    for (const auto& r : rows) EXPECT_EQ(origin_allowed(r.origin, 5000), r.ok) << r.origin;
}

}  // namespace
}  // namespace d73::server
