#include "server/fields.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "protocol/frame.hpp"
#include "protocol/rounding.hpp"
#include "protocol/text.hpp"

namespace d73::server {
namespace {

std::string _named(std::string_view field, std::string_view problem) {
    return "field '" + std::string(field) + "': " + std::string(problem);
}

bool _all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal notation: sign, digits with an optional point, optional exponent.
bool _is_decimal(std::string_view s) {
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

long long _whole(double x, std::string_view field) {
    // An integer text beyond the 64-bit range arrives as a double at or past its edge
    // (-9223372036854775810 reads as -2^63): it is out of range, not the edge itself.
    constexpr double EDGE = 9223372036854775808.0;  // 2^63
    if (std::isfinite(x) && std::fabs(x) >= EDGE)
        throw RouteError(_named(field, "beyond the integer range"));
    try {
        return whole_part(x, field);
    } catch (const ProtocolError&) {
        throw RouteError(_named(field, "not a whole number in range"));
    }
}

}  // namespace

long long to_integer(const json& value, std::string_view field) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
            return value.get<long long>();
        case json::value_t::number_unsigned: {
            const auto u = value.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                throw RouteError(_named(field, "beyond the integer range"));
            return static_cast<long long>(u);
        }
        case json::value_t::number_float:
            return _whole(value.get<double>(), field);
        case json::value_t::string: {
            std::string_view s = trim_blanks(value.get_ref<const std::string&>());
            const bool negative = !s.empty() && s.front() == '-';
            if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
            if (!_all_digits(s)) throw RouteError(_named(field, "not a whole number"));
            unsigned long long magnitude = 0;
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
            const auto limit =
                static_cast<unsigned long long>(std::numeric_limits<long long>::max());
            if (ec != std::errc() || end != s.data() + s.size() ||
                magnitude > limit + (negative ? 1 : 0))
                throw RouteError(_named(field, "beyond the integer range"));
            if (negative) return static_cast<long long>(0 - magnitude);
            return static_cast<long long>(magnitude);
        }
        default:
            throw RouteError(_named(field, "not a number"));
    }
}

double to_number(const json& value, std::string_view field) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: {
            const double x = value.get<double>();
            if (!std::isfinite(x)) throw RouteError(_named(field, "not a finite number"));
            return x;
        }
        case json::value_t::string: {
            std::string_view s = trim_blanks(value.get_ref<const std::string&>());
            if (!_is_decimal(s)) throw RouteError(_named(field, "not a decimal number"));
            if (s.front() == '+') s.remove_prefix(1);
            double x = 0;
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
            if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(x))
                throw RouteError(_named(field, "not a finite number"));
            return x;
        }
        default:
            throw RouteError(_named(field, "not a number"));
    }
}

bool to_truth(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return false;
        case json::value_t::boolean:
            return value.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return value.get<double>() != 0.0;
        case json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case json::value_t::array:
        case json::value_t::object:
            return !value.empty();
        default:
            return true;
    }
}

bool to_switch(const json& value, std::string_view field) {
    if (value.is_string())
        throw BadRequest(_named(field, "a string where true or false is expected"));
    return to_truth(value);
}

std::string to_text(const json& value, std::string_view field) {
    if (!value.is_string()) throw RouteError(_named(field, "not text"));
    return value.get<std::string>();
}

const json* find(const json& body, std::string_view field) {
    if (!body.is_object()) throw RouteError("request body is not a JSON object");
    const auto it = body.find(std::string(field));
    return it == body.end() ? nullptr : &*it;
}

const json& require(const json& body, std::string_view field) {
    const json* v = find(body, field);
    if (!v) throw RouteError("missing field '" + std::string(field) + "'");
    return *v;
}

long long int_field(const json& body, std::string_view field) {
    return to_integer(require(body, field), field);
}
long long int_field(const json& body, std::string_view field, long long fallback) {
    const json* v = find(body, field);
    return v ? to_integer(*v, field) : fallback;
}
double num_field(const json& body, std::string_view field) {
    return to_number(require(body, field), field);
}
double num_field(const json& body, std::string_view field, double fallback) {
    const json* v = find(body, field);
    return v ? to_number(*v, field) : fallback;
}
bool truth_field(const json& body, std::string_view field) {
    return to_switch(require(body, field), field);
}
bool truth_field(const json& body, std::string_view field, bool fallback) {
    const json* v = find(body, field);
    return v ? to_switch(*v, field) : fallback;
}
std::string text_field(const json& body, std::string_view field) {
    return to_text(require(body, field), field);
}
std::string text_field(const json& body, std::string_view field, std::string fallback) {
    const json* v = find(body, field);
    return v ? to_text(*v, field) : fallback;
}

}  // namespace d73::server
