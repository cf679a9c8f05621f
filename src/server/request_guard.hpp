#pragma once
// Which requests the server answers at all. The API drives a real unit, so a page from
// another site (through a rebound DNS name or a cross-origin form) must not reach it.

#include <cstddef>
#include <string_view>

namespace d73::server {

inline constexpr std::size_t MAX_BODY_BYTES = 1024 * 1024;

// Host header naming the loopback with the server's port: localhost, 127.0.0.1 or [::1].
bool host_allowed(std::string_view host, int port);
// An Origin header, when present, must be such a loopback origin over http.
bool origin_allowed(std::string_view origin, int port);

}  // namespace d73::server
