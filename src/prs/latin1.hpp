#pragma once
// Text fields of a preset file are Latin-1, one byte per character; records carry UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.hpp"
#include "protocol/text.hpp"  // latin1_to_utf8, append_utf8

namespace d73 {

// Fails with PrsError for a character above U+00FF or for text that is not UTF-8.
Bytes utf8_to_latin1(std::string_view utf8);

// The code points of a UTF-8 text; a byte that does not start a valid sequence stands for
// itself (texts built from files are always valid).
std::vector<char32_t> utf8_code_points(std::string_view utf8);

}  // namespace d73
