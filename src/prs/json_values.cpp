/*
 * Converts a loosely typed JSON value to a truth value, a finite double or a 64-bit integer, or
 * throws ValueRefused. Each public function switches on the stored JSON type; strings are trimmed
 * of blanks and go to a text helper, and floats headed for an integer go to a range check. The
 * text helpers check the notation first and leave the conversion to from_chars, which must then
 * consume the whole text.
 */
#include "prs/json_values.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "protocol/frame.hpp"
#include "protocol/rounding.hpp"
#include "protocol/text.hpp"

namespace d73 {
namespace {

using json = nlohmann::json;

bool _all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal notation: sign, digits with an optional point, optional exponent.
bool _is_decimal(std::string_view s) {
    // At least one digit must stand before or after the point: "5." and ".5" pass, "." and "1e" do
    // not. Words such as "inf" and "nan", which from_chars would take, fail here.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    return i == s.size();
}

long long _whole(double x) {
    // An integer text beyond the 64-bit range arrives as a double at or past its edge
    // (-9223372036854775810 reads as -2^63): it is out of range, not the edge itself.
    constexpr double EDGE = 9223372036854775808.0;  // 2^63
    // The edge is tested before whole_part so that both -2^63 and 2^63 are refused. ProtocolError
    // becomes ValueRefused below, so callers meet one kind of refusal.
    if (std::isfinite(x) && std::fabs(x) >= EDGE) throw ValueRefused("beyond the integer range");
    try {
        return whole_part(x);
    } catch (const ProtocolError&) {
        throw ValueRefused("not a whole number in range");
    }
}

// Takes digits with an optional sign, no point or exponent: the text "2.9" is refused, although
// the JSON number 2.9 gives 2.
long long _whole_text(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (!_all_digits(s)) throw ValueRefused("not a whole number");
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    // The negative side reaches one further: "-9223372036854775808" is accepted, the same digits
    // without the sign are not.
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (ec != std::errc() || end != s.data() + s.size() || magnitude > limit + (negative ? 1 : 0))
        throw ValueRefused("beyond the integer range");
    // Negating while unsigned wraps instead of overflowing: 5 becomes 2^64 - 5, which converts to
    // -5, and 2^63 becomes the lowest long long.
    if (negative) return static_cast<long long>(0 - magnitude);
    return static_cast<long long>(magnitude);
}

double _decimal_text(std::string_view s) {
    if (!_is_decimal(s)) throw ValueRefused("not a decimal number");
    // from_chars takes a leading minus but no plus. The notation check has already refused empty
    // text, so front() has a character to read.
    if (s.front() == '+') s.remove_prefix(1);
    double x = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    // "1e999" is valid notation but fails here as out of range.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(x))
        throw ValueRefused("not a finite number");
    return x;
}

}  // namespace

bool to_truth(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return false;
        case json::value_t::boolean:
            return value.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            // NaN compares unequal to 0 and so counts as true.
            return value.get<double>() != 0.0;
        case json::value_t::string:
            throw ValueRefused("a string where true or false is expected");
        case json::value_t::array:
        case json::value_t::object:
            return !value.empty();
        default:
            return true;
    }
}

double to_number(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: {
            const double x = value.get<double>();
            if (!std::isfinite(x)) throw ValueRefused("not a finite number");
            return x;
        }
        case json::value_t::string:
            return _decimal_text(trim_blanks(value.get_ref<const std::string&>()));
        default:
            throw ValueRefused("not a number");
    }
}

long long to_integer(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
            return value.get<long long>();
        case json::value_t::number_unsigned: {
            const auto u = value.get<unsigned long long>();
            // The parser stores integers without a minus sign as unsigned, so an ordinary 5 passes
            // here too; values above 2^63 - 1 would turn negative in the cast.
            if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                throw ValueRefused("beyond the integer range");
            return static_cast<long long>(u);
        }
        case json::value_t::number_float:
            return _whole(value.get<double>());
        case json::value_t::string:
            return _whole_text(trim_blanks(value.get_ref<const std::string&>()));
        default:
            throw ValueRefused("not a number");
    }
}

}  // namespace d73
