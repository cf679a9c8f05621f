#pragma once
// The sheet as CSV for spreadsheets: one line per value, with the unit (its name, else its
// address; a file's name), channel, table, row and setting it belongs to. RFC 4180 quoting, CRLF
// line ends, UTF-8.

#include <string>

#include "sheet/sheet.hpp"

namespace d73::sheet {

inline constexpr const char* CSV_HEAD = "Show,Unit,Address,Channel,Table,Row,Setting,Value";

std::string sheet_csv(const Sheet& sheet);

// One field as a CSV cell: quoted where it must be; a text that a spreadsheet would take
// for a formula gets a leading apostrophe, so a channel name never runs as one.
std::string csv_field(const std::string& text);

}  // namespace d73::sheet
