/*
 * Reads two preset files, has their settings compared and writes the differences as lines or JSON.
 */
#include "tools/prs_compare.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "prs/compare.hpp"
#include "prs/difference_json.hpp"
#include "prs/file_bytes.hpp"
#include "prs/prs_error.hpp"
#include "prs/text_forms.hpp"

namespace d73::tools {
namespace {

// The check is made per file so that its error can carry the path; compare_files gets bare bytes
// and knows no names.
Bytes read_preset_bytes(const std::string& path) {
    Bytes data = read_file_bytes(std::filesystem::path(path));
    try {
        check_preset_bytes(ByteView(data.data(), data.size()));
    } catch (const PrsError& e) {
        throw PrsError(path + ": " + e.what());
    }
    return data;
}

}  // namespace

int compare_main(const std::vector<std::string>& files, bool as_json, std::ostream& out,
                 std::ostream& err) {
    if (files.size() != 2) {
        err << "prs_parser: --compare needs exactly two files\n";
        return 2;
    }
    std::vector<Difference> diffs;
    // A failed read and a failed check both end here with 2, since 1 already means that the
    // settings differ. The list is written only after this block, so an error leaves `out` empty.
    try {
        const Bytes a = read_preset_bytes(files[0]);
        const Bytes b = read_preset_bytes(files[1]);
        diffs = compare_files(ByteView(a.data(), a.size()), ByteView(b.data(), b.size()));
    } catch (const std::exception& e) {
        err << "prs_parser: " << e.what() << "\n";
        return 2;
    }
    if (as_json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& d : diffs) list.push_back(difference_json(d));
        out << dump_json(list);
    } else {
        for (const auto& d : diffs) out << difference_line(d) << "\n";
        out << diffs.size() << " difference(s)\n";
    }
    return diffs.empty() ? 0 : 1;
}

}  // namespace d73::tools
