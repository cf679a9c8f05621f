#pragma once
// The preset name of a name reply as LiveState shows it.

#include <string>

#include "protocol/frame.hpp"

namespace d73 {

// Latin-1 bytes to UTF-8 text; NUL becomes a blank; Latin-1 white space is stripped at both ends.
std::string decode_preset_name(ByteView bytes);

// Trims what counts as white space around a UTF-8 text (ASCII, U+0085, U+00A0).
std::string trim_text(std::string_view text);

}  // namespace d73
