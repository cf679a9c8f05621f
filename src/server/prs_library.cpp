/*
 * Reads preset names from the data directory and turns names given in requests into entries there.
 * The functions keep no state, and a name or entry that cannot be used comes back as an empty
 * optional. The suffix test is shared, so listing and saving agree on what counts as a preset
 * name.
 */
#include "server/prs_library.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace d73::server {
namespace {

bool _ends_with_prs(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".prs";
}

}  // namespace

std::vector<std::string> list_prs(const std::filesystem::path& data_dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable directory from throwing: the loop ends and
    // the names gathered so far, perhaps none, are returned.
    for (std::filesystem::directory_iterator it(data_dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (_ends_with_prs(name)) names.push_back(std::move(name));
    }
    // Directory iteration has no specified order, so sorting makes the list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> reduce_name(std::string_view requested) {
    // "a/b/x.prs" gives "x.prs"; "a/" gives an empty name, which existing_entry refuses.
    const auto slash = requested.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos ? requested : requested.substr(slash + 1);
    for (unsigned char c : last)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    return std::string(last);
}

std::optional<std::filesystem::path> existing_entry(const std::filesystem::path& data_dir,
                                                    const std::string& name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const auto path = data_dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return path;
}

std::string with_prs_suffix(std::string name) {
    if (!_ends_with_prs(name)) name += ".prs";
    return name;
}

}  // namespace d73::server
