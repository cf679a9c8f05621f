#pragma once
// The one place the rig reads a unit's address. Pure.

#include <optional>
#include <string>
#include <string_view>

namespace d73::rig {

// The dotted IPv4 address in its plain form ("10.0.1.007" gives "10.0.1.7", blanks around it
// dropped), or none for text that is no such address.
std::optional<std::string> canonical_address(std::string_view text);

}  // namespace d73::rig
