#pragma once
// The one reading of a unit address: four dot-separated parts of digits 0-9, each 0-255,
// read in decimal (leading zeros allowed, never octal). The duplicate check, the settings
// file and the connection all go by what this gives, so two spellings are one unit.

#include <optional>
#include <string>
#include <string_view>

namespace d73 {

// "10.0.1.7" for "010.0.1.007"; none for anything else (blanks, signs, three or five
// parts, an empty part, a part over 255).
std::optional<std::string> canonical_ipv4(std::string_view text);

}  // namespace d73
