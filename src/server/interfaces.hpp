#pragma once
// The computer's own IPv4 interfaces, as the system's interface lister prints them, and
// the form a unit address must have.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace d73::server {

struct InterfaceEntry {
    std::string name;
    std::string ip;
    bool operator==(const InterfaceEntry&) const = default;
};

// Entries of ifconfig's output, in its order, loopback addresses left out.
std::vector<InterfaceEntry> parse_ifconfig(std::string_view output);
// Runs ifconfig; logs "Could not read interfaces: {error}" and returns what it has when
// that fails.
std::vector<InterfaceEntry> get_network_interfaces();
nlohmann::ordered_json to_json(const std::vector<InterfaceEntry>& entries);

// Four dot-separated parts of digits 0-9, each 0-255; leading zeros allowed.
bool is_valid_ipv4(std::string_view text);

}  // namespace d73::server
