#pragma once
// One field as a CSV cell (RFC 4180): quoted where it must be. A text that a spreadsheet would
// take for a formula gets a leading apostrophe, so a name typed by anyone never runs as one;
// numbers stay numbers.

#include <string>

namespace d73 {

std::string csv_field(const std::string& text);

}  // namespace d73
