/*
 * Decides from the Host and Origin headers whether a request is addressed to this server on the
 * loopback. origin_allowed takes off the scheme and hands the rest to host_allowed, so both
 * headers are held to one list of names.
 */
#include "server/request_guard.hpp"

#include <array>
#include <cctype>
#include <string>

namespace d73::server {
namespace {

bool _iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool host_allowed(std::string_view host, int port) {
    std::string suffix = ":";
    suffix += std::to_string(port);  // not ":" + a temporary: a false -Wrestrict at -O3
    constexpr std::array<std::string_view, 3> names = {"localhost", "127.0.0.1", "[::1]"};
    // The whole text must match, port included: with port 8080, "LOCALHOST:8080" passes and
    // "localhost:80" does not.
    for (auto name : names)
        if (_iequals(host, std::string(name) + suffix)) return true;
    return false;
}

bool origin_allowed(std::string_view origin, int port) {
    constexpr std::string_view scheme = "http://";
    if (origin.size() <= scheme.size() || !_iequals(origin.substr(0, scheme.size()), scheme))
        return false;
    return host_allowed(origin.substr(scheme.size()), port);
}

}  // namespace d73::server
