/*
 * Flattens a sheet into CSV text, one line per table cell. The sections are taken in order: each
 * sets the unit and address that its lines repeat, then writes its title block, unread values,
 * channel tables and unit tables. All lines gather in one string, which starts with the header.
 */
#include "sheet/csv.hpp"

#include <initializer_list>

namespace d73::sheet {
namespace {

struct Lines {
    const std::string& show;
    std::string unit, address;
    std::string text;

    void add(const std::string& channel, const std::string& table, const std::string& row,
             const std::string& setting, const std::string& value) {
        // Seven fields, each followed by a comma, then the value make the eight columns of
        // CSV_HEAD; the order here must stay that of the header.
        for (const std::string* f : std::initializer_list<const std::string*>{
                 &show, &unit, &address, &channel, &table, &row, &setting}) {
            text += csv_field(*f);
            text += ',';
        }
        text += csv_field(value);
        text += "\r\n";
    }

    void table(const std::string& channel, const Table& t) {
        for (const auto& row : t.rows) {
            // In a labelled table the first cell names the row and gets no line of its own. With
            // head "Band", "Gain" and row "1", "-3", the one line has row "1", setting "Gain" and
            // value "-3". Cells beyond the head are left out.
            const std::size_t first = t.labelled_rows ? 1 : 0;
            const std::string label = t.labelled_rows ? row.at(0) : "";
            for (std::size_t c = first; c < row.size() && c < t.head.size(); ++c)
                add(channel, t.title, label, t.head[c], row[c]);
        }
    }
};

}  // namespace

std::string sheet_csv(const Sheet& sheet) {
    Lines lines{sheet.options.show, "", "", std::string(CSV_HEAD) + "\r\n"};
    for (const auto& section : sheet.sections) {
        const SectionContent content = section_content(section, sheet.options);
        // A file's lines carry its name, so the sections of a show of files stay apart.
        lines.unit = content.heading;
        lines.address = section.address;
        lines.table("", content.title_block);
        for (const auto& words : content.unread)
            lines.add("", "Values not read", "", "Value", words);
        for (const auto& ch : content.channels)
            for (const auto& t : ch.tables) lines.table(ch.label, t);
        for (const auto& t : content.unit_tables) lines.table("", t);
    }
    return lines.text;
}

}  // namespace d73::sheet
