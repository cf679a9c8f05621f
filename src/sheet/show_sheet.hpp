#pragma once
// The sheet of a show: one section per unit of the show, in its order, with the settings the
// show keeps for it.

#include <string>
#include <vector>

#include "rig/show.hpp"
#include "sheet/sheet.hpp"

namespace d73::sheet {

// `path` names the show file in each section. rig::ShowError for a show of no units, or naming
// the unit whose settings are no preset file (a show checked on reading has none).
std::vector<SheetSection> show_sections(const rig::Show& show, const std::string& path);

}  // namespace d73::sheet
