#include "tools/prs_compare.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "prs/compare.hpp"
#include "prs/file_bytes.hpp"
#include "prs/layout.hpp"
#include "prs/prs_error.hpp"
#include "prs/text_forms.hpp"

namespace d73::tools {
namespace {

// The reader's own refusals, without decoding the whole record.
Bytes read_preset_bytes(const std::string& path) {
    Bytes data = read_file_bytes(std::filesystem::path(path));
    const ByteView head(data.data(), std::min(data.size(), MAGIC_LEN));
    if (head.size() != MAGIC_LEN || !std::equal(head.begin(), head.end(), MAGIC.begin())) {
        throw PrsError(path + ": Not a ZURO73 preset (magic was " + bytes_literal(head) + ")");
    }
    if (data.size() < MIN_PRS_LEN) {
        throw PrsError(path + ": Preset file too short: " + std::to_string(data.size()) +
                       " bytes, the channel blocks and global area need " + std::to_string(MIN_PRS_LEN));
    }
    return data;
}

}  // namespace

int compare_main(const std::vector<std::string>& files, bool as_json, std::ostream& out, std::ostream& err) {
    if (files.size() != 2) {
        err << "--compare needs exactly two files\n";
        return 2;
    }
    std::vector<Difference> diffs;
    try {
        const Bytes a = read_preset_bytes(files[0]);
        const Bytes b = read_preset_bytes(files[1]);
        diffs = compare_files(ByteView(a.data(), a.size()), ByteView(b.data(), b.size()));
    } catch (const std::exception& e) {
        err << e.what() << "\n";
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
