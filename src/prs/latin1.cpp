/*
 * Turns UTF-8 into Latin-1 bytes, refusing malformed text and characters above U+00FF, or into
 * code points, where malformed input is kept rather than refused.
 */
#include "prs/latin1.hpp"

#include "prs/prs_error.hpp"

namespace d73 {

Bytes utf8_to_latin1(std::string_view utf8) {
    Bytes out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = next_code_point(utf8, i);
        if (!cp) throw PrsError("text is not valid UTF-8");
        if (*cp > 0xFF) {
            std::string ch;
            append_utf8(ch, *cp);
            throw PrsError("character '" + ch + "' cannot be stored in a Latin-1 name");
        }
        out.push_back(static_cast<std::uint8_t>(*cp));
    }
    return out;
}

std::vector<char32_t> utf8_code_points(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t at = i;
        const auto cp = next_char(utf8, i);
        // Where no character can be decoded, the byte at the starting position stands in as its
        // own code point: a stray 0xE9 becomes U+00E9.
        out.push_back(cp ? *cp : static_cast<unsigned char>(utf8[at]));
    }
    return out;
}

}  // namespace d73
