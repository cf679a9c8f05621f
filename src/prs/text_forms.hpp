#pragma once
// Text forms of numbers, names and bytes as the inspection tool prints them, and the JSON
// dump of a preset record.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/frame.hpp"

namespace d73 {

// Shortest text that reads back as the same double, always with a digit after the point
// ("0.0", "-3.5", "682.656"). Magnitudes from 1e16 and below 1e-4 take an exponent
// ("1.0e+16"); NaN and infinities read "NaN", "Infinity", "-Infinity".
std::string shortest_form(double v);

// Rounded to a whole number, ties to even, no decimal point ("62", "64").
std::string whole_form(double v);

// One decimal, ties to even on the exact value, always signed ("+0.0", "+5.2" for 5.25).
std::string signed_form(double v);

// A UTF-8 text in single quotes (double quotes when it holds a single quote and no double
// quote), with backslash escapes for the quote, the backslash and control characters.
std::string quoted_literal(std::string_view utf8);

// Bytes as b'...' with printable ASCII as is and \x.. for the rest.
std::string bytes_literal(ByteView bytes);

// Two-space indent, ": " after keys, keys in stored order, \u escapes (lowercase hex) for
// everything outside U+0020..U+007E, final newline.
std::string dump_json(const nlohmann::ordered_json& value);

}  // namespace d73
