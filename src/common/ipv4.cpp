/*
 * Reads the address part by part, rebuilding each from its value, which drops leading zeros.
 */
#include "common/ipv4.hpp"

namespace d73 {

std::optional<std::string> canonical_ipv4(std::string_view text) {
    std::string out;
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty()) return std::nullopt;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            // Checked after each digit, so a long run of digits cannot overflow the int.
            if (value > 255) return std::nullopt;
        }
        if (parts++) out += '.';
        out += std::to_string(value);
        if (dot == std::string_view::npos) break;
        // After a trailing dot the text is empty, and the next pass refuses it.
        text.remove_prefix(dot + 1);
    }
    if (parts != 4) return std::nullopt;
    return out;
}

}  // namespace d73
