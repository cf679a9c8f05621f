#pragma once
// The sheet as CSV for spreadsheets: one line per value, with the unit (its name, else its
// address; a file's name), channel, table, row and setting it belongs to. RFC 4180 quoting, CRLF
// line ends, UTF-8.

#include <string>

#include "common/csv.hpp"
#include "sheet/sheet.hpp"

namespace d73::sheet {

inline constexpr const char* CSV_HEAD = "Show,Unit,Address,Channel,Table,Row,Setting,Value";

std::string sheet_csv(const Sheet& sheet);

}  // namespace d73::sheet
