#pragma once
// Text helpers shared by every layer: UTF-8 decoding and encoding, the Latin-1 of the unit's
// name fields, and trimming.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/frame.hpp"

namespace d73 {

// One UTF-8 sequence at text[i], advancing i past it. Nothing, and i unchanged, for a
// malformed, overlong, surrogate or cut-short sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

// One character at text[i], advancing i past it. A byte that starts no valid sequence counts
// as one character without a code point.
std::optional<char32_t> next_char(std::string_view text, std::size_t& i);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Every byte becomes the character of the same number. Cannot fail.
std::string latin1_to_utf8(ByteView bytes);

// Without the ASCII blanks (space, tab, line breaks, form feed, vertical tab) at both ends.
std::string_view trim_blanks(std::string_view text);

}  // namespace d73
