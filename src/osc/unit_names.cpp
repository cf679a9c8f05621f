/*
 * Turns the text of an OSC address into the index of one unit in a list. find_unit tries the text
 * as a number, as a host and as a name, and collects the distinct units it hits. One hit gives the
 * index; none or several give an error text instead. The helpers fold case and rewrite reserved
 * characters, so that a name can be matched in its address form too.
 */
#include "osc/unit_names.hpp"

#include <algorithm>
#include <charconv>

#include "server/unit_registry.hpp"

namespace d73::osc {
namespace {

// What OSC reserves in an address part (its pattern characters, the separator) and the space.
constexpr std::string_view RESERVED = " #*,/?[]{}";

// Folds ASCII letters only; other bytes must be equal, and so must the lengths.
bool _same_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// Different names can end up the same: "Main L" and "Main/L" both give "Main_L", which find_unit
// then reports as ambiguous.
std::string address_part(std::string_view name) {
    std::string part(name);
    for (char& c : part)
        if (RESERVED.find(c) != std::string_view::npos) c = '_';
    return part;
}

std::variant<std::size_t, std::string> find_unit(std::string_view text,
                                                 const std::vector<ListedUnit>& units) {
    std::vector<std::pair<std::size_t, std::string>> named;  // each unit once, and how
    const auto add = [&](std::size_t k, const char* how) {
        // The first way found is the one kept, so a unit hit by number and again by name reads "by
        // its number".
        if (std::none_of(named.begin(), named.end(), [&](const auto& n) { return n.first == k; }))
            named.emplace_back(k, how);
    };
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be digits, so "2x" is no number. A number is not final either: with
    // units named "2" and "Sub", the text "2" means the second by number and the first by name,
    // and is refused.
    if (ec == std::errc() && end == text.data() + text.size() && number >= 1 &&
        number <= units.size())
        add(number - 1, "by its number");
    const std::string key = server::address_key(text);
    for (std::size_t k = 0; k < units.size(); ++k) {
        if (server::address_key(units[k].host) == key) add(k, "by its address");
        if (_same_letters(units[k].name, text) || _same_letters(address_part(units[k].name), text))
            add(k, "by its name");
    }
    if (named.size() == 1) return named[0].first;
    if (named.empty()) return "no unit " + std::string(text) + " in the list";
    std::sort(named.begin(), named.end());  // in the list's order
    std::string error = std::string(text) + " names more than one unit:";
    for (std::size_t k = 0; k < named.size(); ++k) {
        const auto& [at, how] = named[k];
        error += (k ? ", " : " ") + units[at].name + " (" + units[at].host + ") " + how;
    }
    return error + "; name it by its address";
}

}  // namespace d73::osc
