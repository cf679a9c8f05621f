#pragma once
// What a JSON value counts as where a truth value, a number or a whole number is expected:
// one rule for requests, the page's presets and the settings file alike.

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace d73 {

// A value the rule refuses; the text says why, in words that follow a field's name.
struct ValueRefused : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Booleans as they are; numbers: 0 false, any other true; null false; lists and objects
// false when empty. A string is refused: "false" would otherwise count as true.
bool to_truth(const nlohmann::json& value);

// A finite number: a JSON number, true/false as 1/0, or a string holding a decimal number
// (blanks around it allowed).
double to_number(const nlohmann::json& value);

// The whole part of a number (truncated toward zero), true/false as 1/0, or a string
// holding a whole decimal number. NaN, infinities and values beyond the signed 64-bit range
// are refused, never cast.
long long to_integer(const nlohmann::json& value);

}  // namespace d73
