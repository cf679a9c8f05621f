/*
 * Parses the settings bytes kept for each unit of a show as a preset file and builds a section
 * from the result, giving up the whole sheet at the first unit that does not parse.
 */
#include "sheet/show_sheet.hpp"

#include "prs/prs_parser.hpp"

namespace d73::sheet {

std::vector<SheetSection> show_sections(const rig::Show& show, const std::string& path) {
    // A sheet with no section says nothing; an empty show is refused rather than printed.
    if (show.units.empty()) throw rig::ShowError("the show has no units");
    std::vector<SheetSection> out;
    for (const auto& unit : show.units) {
        PresetFile file;
        try {
            file = read_preset_bytes(ByteView(unit.settings.data(), unit.settings.size()),
                                     path + " (" + unit.name + ")");
        } catch (const std::exception& e) {
            throw rig::ShowError("unit '" + unit.name + "': its settings are no preset file (" +
                                 e.what() + ")");
        }
        // A unit without an address gets an empty string, which the section reads as not bound
        // yet.
        out.push_back(show_unit_section(path, unit.name, unit.role, unit.address.value_or(""),
                                        file.preset_name, file.preset));
    }
    return out;
}

}  // namespace d73::sheet
