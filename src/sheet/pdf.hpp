#pragma once
// The sheet as a PDF document (cairo and pango): each section from a new page, each
// channel kept on one page, page numbers and the show's name in every footer.

#include <string>

#include "sheet/sheet.hpp"

namespace d73::sheet {

// The document's bytes. std::runtime_error when cairo cannot make it.
std::string sheet_pdf(const Sheet& sheet);

}  // namespace d73::sheet
