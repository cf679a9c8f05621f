#pragma once
// The `remote_access` member of the settings file: whether the remote listener runs, on
// which address of this computer and which port. Absent, it is off.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace d73::access {

inline constexpr const char* REMOTE_ACCESS_KEY = "remote_access";
inline constexpr int REMOTE_PORT_DEFAULT = 8443;

struct RemoteSettings {
    bool enabled = false;
    std::string address;
    int port = REMOTE_PORT_DEFAULT;
};

// From the whole settings record; anything unreadable leaves the default (off).
RemoteSettings remote_settings(const nlohmann::ordered_json& config);
nlohmann::ordered_json remote_settings_json(const RemoteSettings& settings);

// Why settings cannot be used: the address must be one IPv4 address (not the wildcard,
// broadcast or multicast), the port 1-65535. None when they can.
std::optional<std::string> settings_refusal(const RemoteSettings& settings);

// Reads a whole Cookie header for one cookie's value.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);
// The Set-Cookie value that gives a device its token: only over HTTPS, never to scripts,
// never on a request from another site.
std::string device_cookie(std::string_view token);

// Host and Origin on the remote listener: its own address with its port (without it on
// 443), and an Origin of https on the same.
bool remote_host_allowed(std::string_view host, const RemoteSettings& settings);
bool remote_origin_allowed(std::string_view origin, const RemoteSettings& settings);

}  // namespace d73::access
