/*
 * Builds a printable sheet of settings, as PDF or CSV, for one unit, all running units or a saved
 * show. api_sheet checks the options before it gathers any section, so a bad request is refused
 * without reading a unit or a show. The sections then come either from live sessions or from the
 * show's file, never from both, and one renderer turns the finished sheet into the document. The
 * download's name is put together from the same choice of source.
 */
#include "server/sheet_routes.hpp"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "prs/unread.hpp"
#include "rig/show_files.hpp"
#include "server/app.hpp"
#include "server/route_status.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"
#include "sheet/csv.hpp"
#include "sheet/pdf.hpp"
#include "sheet/sheet_file.hpp"
#include "sheet/show_sheet.hpp"

#ifndef D73_VERSION
// Used only when the build defines no version; it ends up in the sheet's options.
#define D73_VERSION "0"
#endif

namespace d73::server {
namespace {

// The fallback covers an absent key only: an empty value is returned as it is, and a value that is
// not a string makes get throw.
std::string _text(const nlohmann::json& query, const char* key, const std::string& fallback) {
    const auto it = query.find(key);
    return it == query.end() ? fallback : it->get<std::string>();
}

// One unit's section: what its session read, each value the unit never sent marked. A unit
// never read at all is refused alone, and in a show stands with every value not read.
sheet::SheetSection _section(DSPConnection& dsp, const std::string& unit_name, bool refuse_unread) {
    const std::string address = dsp.state().ip;
    const auto live = dsp.live_preset();
    if (!live && refuse_unread)
        throw RouteStatus(409,
                          "the settings of the unit at " + address + " have not been read yet");
    Unread unread;
    if (live) {
        unread = live->unread;
    } else {
        // With no settings at all, every block number from 0 to IMAGE_BLOCKS - 1 is listed as
        // unread, so the default Preset passed below is shown as not read and not as real values.
        std::vector<int> every(IMAGE_BLOCKS);
        for (std::size_t b = 0; b < IMAGE_BLOCKS; ++b) every[b] = static_cast<int>(b);
        unread.paths = unread_paths(every);
    }
    return sheet::unit_section(unit_name, address, dsp.connected(), live ? live->name : "",
                               live ? live->preset : Preset{}, std::move(unread));
}

// The units of a saved show, read from the shows folder alone. Its name: the show's.
std::string _show_sections(AppContext& ctx, const std::string& text, sheet::Sheet& sheet) {
    const auto name = rig::show_name(text);
    // The text must pass as a show's name before a path is built from it; from there on only the
    // name show_name returned is used.
    if (!name) throw BadRequest("show_file: not a show's name: " + text);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(rig::show_path(ctx.data_dir, *name), ec))
        throw RouteStatus(404, "no show named '" + *name + "'");
    try {
        sheet.sections =
            sheet::show_sections(rig::read_show(ctx.data_dir, *name), *name + rig::SHOW_SUFFIX);
    } catch (const rig::ShowError& e) {
        throw RouteStatus(422, "the show '" + *name + "' cannot be read: " + e.what());
    }
    return *name;
}

// Letters, digits and a few marks: the name a save dialog offers.
std::string _file_part(const std::string& text) {
    // Other characters are dropped, and runs of spaces shrink to one with none at either end: "
    // Main / Hall " becomes "Main Hall". Text with nothing usable left becomes "unit", so the name
    // never has a gap.
    std::string out;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_')
            out += c;
        else if (c == ' ' && !out.empty() && out.back() != ' ')
            out += ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? "unit" : out;
}

}  // namespace

Document api_sheet(AppContext& ctx, const nlohmann::json& query) {
    sheet::Sheet sheet;
    const std::string format = _text(query, "format", "pdf");
    const std::string scope = _text(query, "scope", "unit");
    const std::string paper = _text(query, "paper", "a4");
    sheet.options.show = _text(query, "show", "");
    const std::string t = _text(query, "temperature", "20");
    try {
        std::size_t used = 0;
        sheet.options.temperature_c = std::stod(t, &used);
        // stod stops at the first character it cannot use and still succeeds: "20C" gives 20 with
        // used = 2, and the length of 3 shows the leftover. The throw joins stod's own failures in
        // the handler below.
        if (used != t.size()) throw std::invalid_argument(t);
    } catch (const std::exception&) {
        throw BadRequest("temperature: not a number: " + t);
    }
    if (format != "pdf" && format != "csv") throw BadRequest("format: pdf or csv, not " + format);
    if (scope != "unit" && scope != "all") throw BadRequest("scope: unit or all, not " + scope);
    // Every unit is the whole list's; a request naming one runs on that unit alone.
    if (scope == "all" && query.contains("unit")) throw BadRequest("scope all names no unit");
    const bool show_file = query.contains("show_file");
    if (show_file && (query.contains("scope") || query.contains("unit")))
        throw BadRequest("show_file names the units: no scope and no unit with it");
    if (paper != "a4" && paper != "letter") throw BadRequest("paper: a4 or letter, not " + paper);
    sheet.options.paper = paper == "letter" ? sheet::Paper::letter : sheet::Paper::a4;
    try {
        // Called for its exception only: a temperature it refuses becomes a bad request here,
        // before any section is built.
        sheet::speed_of_sound(sheet.options.temperature_c);
    } catch (const std::invalid_argument& e) {
        throw BadRequest(e.what());
    }
    sheet.options.made_at = sheet::local_time_text();
    sheet.options.version = D73_VERSION;

    std::string what;
    if (show_file) {
        what = _show_sections(ctx, _text(query, "show_file", ""), sheet);
        // A title given in the request wins over the show's own name, but the file name below
        // still uses the show's.
        if (sheet.options.show.empty()) sheet.options.show = what;
    } else {
        // The context's own unit comes first and the registry's follow. Only a request for a
        // single unit fails when its settings are unread; in the full list one unread unit must
        // not cost the others their sections.
        sheet.sections.push_back(_section(ctx.dsp, ctx.address->name(), scope == "unit"));
        if (scope == "all" && ctx.units)
            for (const auto& unit : ctx.units->units())
                sheet.sections.push_back(_section(unit->dsp(), unit->name(), false));
        what = scope == "all" ? (sheet.options.show.empty() ? "all units" : sheet.options.show)
                              : sheet.sections.front().address;
    }
    // The first ten characters of made_at serve as the date, so the name and the sheet itself come
    // from one reading of the clock.
    const std::string name =
        "D73 sheet " + _file_part(what) + " " + sheet.options.made_at.substr(0, 10);
    if (format == "csv") return {sheet::sheet_csv(sheet), "text/csv; charset=utf-8", name + ".csv"};
    return {sheet::sheet_pdf(sheet), "application/pdf", name + ".pdf"};
}

}  // namespace d73::server
