#pragma once
// Who may do what: the role of a caller and what each route needs. A plain function of
// the route, so every transport onto the routes (HTTP, OSC) asks the same table.

#include <optional>
#include <string_view>

namespace d73::access {

enum class Role { viewer, operator_, administrator };

// What a route needs. `none`: anyone who reaches the listener (pairing itself); `local`:
// only the page on this computer, whatever a remote device's role.
enum class Need { none, viewer, operator_, administrator, local };

struct Rule {
    Need need = Need::administrator;
    bool during_lock = false;  // still allowed while the show lock is on
};

std::string_view role_name(Role role);
std::optional<Role> role_from_name(std::string_view name);

// The rule of a method and path. A route missing from the table needs an administrator,
// so nothing new is left open by itself.
Rule route_rule(std::string_view method, std::string_view path);

}  // namespace d73::access
