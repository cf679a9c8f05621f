/*
 * Neutralises formula-like text first and quotes second, so an added apostrophe ends up inside the
 * quotes.
 */
#include "common/csv.hpp"

#include <cstdlib>
#include <string_view>

namespace d73 {
namespace {

bool _number(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace

std::string csv_field(const std::string& text) {
    std::string cell = text;
    // "-5" parses whole as a number and stays as it is; "-5+A1" does not, and becomes "'-5+A1".
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos &&
        !_number(cell))
        cell.insert(0, 1, '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace d73
