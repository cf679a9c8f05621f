/*
 * Turns one dotted address, or a range of them, into the list of addresses it covers, and gives
 * nullopt for anything it can't read. The text is split at the first dash, each side is parsed
 * into numbers, and the last part is then counted up from one end to the other.
 */
#include "sim/host_range.hpp"

#include <array>
#include <charconv>

namespace d73::sim {
namespace {

std::optional<int> _part(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 3) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "1a".
    if (ec != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

std::optional<std::array<int, 4>> _address(std::string_view text) {
    std::array<int, 4> parts{};
    for (std::size_t k = 0; k < 4; ++k) {
        // The last part takes all remaining text, so "1.2.3.4.5" hands "4.5" to _part, which
        // refuses it.
        const auto dot = k < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto part = _part(text.substr(0, dot));
        if (!part) return std::nullopt;
        parts[k] = *part;
        text.remove_prefix(k < 3 ? dot + 1 : dot);
    }
    return parts;
}

}  // namespace

std::optional<std::vector<std::string>> host_range(std::string_view text) {
    const auto dash = text.find('-');
    const auto first = _address(text.substr(0, dash));
    if (!first) return std::nullopt;
    std::array<int, 4> last = *first;
    if (dash != std::string_view::npos) {
        const std::string_view tail = text.substr(dash + 1);
        if (const auto whole = _address(tail)) {
            last = *whole;
        } else if (const auto part = _part(tail)) {
            last[3] = *part;
        } else {
            return std::nullopt;
        }
    }
    if (last[0] != (*first)[0] || last[1] != (*first)[1] || last[2] != (*first)[2] ||
        last[3] < (*first)[3])
        return std::nullopt;
    const std::string prefix = std::to_string(last[0]) + "." + std::to_string(last[1]) + "." +
                               std::to_string(last[2]) + ".";
    std::vector<std::string> hosts;
    for (int n = (*first)[3]; n <= last[3]; ++n) hosts.push_back(prefix + std::to_string(n));
    return hosts;
}

}  // namespace d73::sim
