#include "rig/unit_address.hpp"

#include "common/ipv4.hpp"
#include "protocol/text.hpp"

namespace d73::rig {

std::optional<std::string> canonical_address(std::string_view text) {
    // The program's one reading of an address, so a show's unit and a listed unit spelled
    // two ways are one unit; a show typed by hand may have blanks around it.
    return canonical_ipv4(trim_blanks(text));
}

}  // namespace d73::rig
