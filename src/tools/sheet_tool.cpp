/*
 * Turns a command line into one PDF or CSV document. _command checks the arguments first, and an
 * exception there prints the usage text and gives status 2. sheet_main then reads the inputs in
 * the order given, gathers their sections and writes the document once at the end, so an input
 * that fails to read stops the run before anything is written, with status 1.
 */
#include "tools/sheet_tool.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "prs/prs_parser.hpp"
#include "rig/show_files.hpp"
#include "sheet/csv.hpp"
#include "sheet/pdf.hpp"
#include "sheet/sheet_file.hpp"
#include "sheet/show_sheet.hpp"
#include "tools/prs_inspect.hpp"

namespace d73::tools {
namespace {

namespace fs = std::filesystem;

struct SheetCommand {
    bool pdf = true;
    std::vector<std::string> files;
    std::string out;
    sheet::SheetOptions options;
};

// Carries the text for the user: sheet_main catches it as a std::exception and prints what() ahead
// of the usage.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double _temperature(const std::string& text) {
    std::size_t used = 0;
    double t = 0;
    try {
        t = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stod() stops at the first character it cannot use, so "20C" leaves used at 2 against a size
    // of 3 and is refused. It also reads "nan" and "inf", which the isfinite() test turns away.
    if (used != text.size() || !std::isfinite(t))
        throw Usage("--temperature: not a number: " + text);
    return t;
}

SheetCommand _command(const std::vector<std::string>& args) {
    SheetCommand c;
    bool sheet = false, csv = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i onto it, so the loop does not see it again as an
        // option or a file. The reference a was bound before that move and still names the option
        // in the message.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw Usage(a + " needs a value");
            return args[++i];
        };
        if (a == "--sheet") {
            sheet = true;
        } else if (a == "--csv") {
            csv = true;
        } else if (a == "--show") {
            c.options.show = value();
        } else if (a == "--temperature") {
            c.options.temperature_c = _temperature(value());
        } else if (a == "--paper") {
            const std::string& p = value();
            // Checked before the mapping below, which would turn a misspelt paper into a4 without
            // a word.
            if (p != "a4" && p != "letter") throw Usage("--paper: a4 or letter, not " + p);
            c.options.paper = p == "letter" ? sheet::Paper::letter : sheet::Paper::a4;
        } else if (a.rfind("--", 0) == 0) {
            throw Usage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // Equal when neither was given as well as when both were; past this line sheet alone tells
    // which document is wanted.
    if (sheet == csv) throw Usage("either --sheet or --csv");
    c.pdf = sheet;
    if (positional.size() < 2)
        throw Usage(std::string(sheet ? "--sheet" : "--csv") +
                    " needs a preset or show file and the file to write");
    // The last name is the output and those before it are inputs: "a.prs b.prs out.pdf" reads a
    // and b and writes out.pdf.
    c.out = positional.back();
    positional.pop_back();
    c.files = std::move(positional);
    // A forgotten output name would otherwise write the document over the last preset file.
    const std::string want = c.pdf ? ".pdf" : ".csv";
    // The comparison is case-sensitive, so "OUT.PDF" is refused.
    if (fs::path(c.out).extension() != want)
        throw Usage("the file to write must end in " + want + ": " + c.out);
    // Called for its exception alone. Thrown here, it counts as a wrong command line and not as a
    // failed run.
    sheet::speed_of_sound(c.options.temperature_c);  // refuses an unlikely air
    return c;
}

}  // namespace

int sheet_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SheetCommand c;
    try {
        c = _command(args);
    } catch (const std::exception& e) {
        err << "prs_parser: " << e.what() << "\n" << sheet_usage();
        return 2;
    }
    try {
        c.options.made_at = sheet::local_time_text();
        c.options.version = D73_VERSION;
        sheet::Sheet sheet{c.options, {}};
        for (const auto& path : c.files) {
            if (fs::path(path).extension() == rig::SHOW_SUFFIX) {
                auto units = sheet::show_sections(rig::read_show_file(path), path);
                sheet.sections.insert(sheet.sections.end(), units.begin(), units.end());
                // Unless the user named it, the show is the file's.
                if (c.options.show.empty()) sheet.options.show = fs::path(path).stem().string();
                continue;
            }
            const PresetFile file = read_preset(path);
            sheet.sections.push_back(sheet::file_section(path, file.preset_name, file.preset));
        }
        sheet::write_document(c.out, c.pdf ? sheet::sheet_pdf(sheet) : sheet::sheet_csv(sheet));
        out << "prs_parser: wrote " << c.out << "\n";
        return 0;
    } catch (const std::exception& e) {
        err << "prs_parser: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace d73::tools
