/*
 * Splits a show file into one preset file per unit. The show is parsed in full, then two passes go
 * over its units: one looks for files that exist, the other writes. An exception on the way
 * becomes one error line and status 1.
 */
#include "tools/prs_unpack.hpp"

#include <cctype>
#include <ostream>
#include <system_error>

#include "prs/file_bytes.hpp"

namespace d73::tools {

namespace fs = std::filesystem;

std::string unit_file_name(const rig::ShowUnit& unit) {
    std::string name = unit.id + " " + unit.name;
    for (char& c : name) {
        // isalnum() is undefined for a negative char, hence the cast. Bytes from 0x80 up pass, so
        // UTF-8 letters stay whole, while a slash becomes '-': unit u3 named L/R gives "u3
        // L-R.prs".
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.' || u >= 0x80))
            c = '-';
    }
    return name + ".prs";
}

int unpack_main(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    if (files.empty() || files.size() > 2) {
        err << "prs_parser: --unpack needs a show file and, if wanted, a folder\n";
        return 2;
    }
    try {
        const fs::path show_file = files[0];
        const Bytes bytes = read_file_bytes(show_file);
        const rig::Show show = rig::parse_show(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // A show named without a folder has an empty parent_path(), so its presets land in the
        // current folder.
        const fs::path dir = files.size() == 2 ? fs::path(files[1]) : show_file.parent_path();
        // Every name is checked before the first is written, so a refusal writes nothing.
        for (const auto& unit : show.units) {
            std::error_code ec;
            if (fs::exists(dir / unit_file_name(unit), ec))
                throw std::runtime_error((dir / unit_file_name(unit)).string() + " exists already");
        }
        for (const auto& unit : show.units) {
            const fs::path path = dir / unit_file_name(unit);
            write_file_replacing(path, ByteView(unit.settings.data(), unit.settings.size()));
            out << path.string() << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        err << "prs_parser: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace d73::tools
