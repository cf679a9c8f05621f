/*
 * Maps a show name to a file in the shows folder and moves whole shows between that file and
 * memory, leaving the format to show_text and parse_show. A name must have passed show_name before
 * it reaches show_path, which joins whatever it is given. PrsError from the file functions is
 * turned into ShowError, so callers have one type to handle.
 */
#include "rig/show_files.hpp"

#include <algorithm>
#include <system_error>

#include "protocol/text.hpp"
#include "prs/file_bytes.hpp"
#include "prs/prs_error.hpp"

namespace d73::rig {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t NAME_MAX_CHARS = 64;

Bytes _file_bytes(const fs::path& path) {
    try {
        return read_file_bytes(path);
    } catch (const PrsError& e) {
        throw ShowError(e.what());
    }
}

}  // namespace

std::optional<std::string> show_name(std::string_view text) {
    const std::string_view name = trim_blanks(text);
    // The length counts bytes, so a letter that takes two bytes in UTF-8 uses up two of the 64.
    if (name.empty() || name.size() > NAME_MAX_CHARS || name.front() == '.') return std::nullopt;
    for (char c : name) {
        // As a signed char, a byte of a UTF-8 letter would be negative and fall below 0x20; the
        // cast keeps such letters allowed.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') return std::nullopt;
    }
    return std::string(name);
}

fs::path shows_dir(const fs::path& data_dir) {
    return data_dir / SHOWS_DIR;
}

fs::path show_path(const fs::path& data_dir, const std::string& name) {
    return shows_dir(data_dir) / (name + SHOW_SUFFIX);
}

std::vector<std::string> list_shows(const fs::path& data_dir) {
    std::vector<std::string> names;
    const std::string suffix = SHOW_SUFFIX;
    std::error_code ec;
    // A missing folder sets `ec` and the loop never starts. An error midway ends it, and the names
    // found so far are returned.
    for (fs::directory_iterator it(shows_dir(data_dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const std::string file = it->path().filename().string();
        // A file called just ".d73show" has no name in front and is passed over; "tour.d73show",
        // 12 characters less a suffix of 8, gives "tour".
        if (file.size() <= suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (auto name = show_name(file.substr(0, file.size() - suffix.size())))
            names.push_back(*name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Show read_show(const fs::path& data_dir, const std::string& name) {
    const fs::path path = show_path(data_dir, name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw ShowError("no show named '" + name + "'");
    const Bytes bytes = _file_bytes(path);
    return parse_show(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Show read_show_file(const fs::path& path) {
    const Bytes bytes = _file_bytes(path);
    try {
        return parse_show(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const ShowError& e) {
        throw ShowError(path.string() + ": " + e.what());
    }
}

void write_show(const fs::path& data_dir, const std::string& name, const Show& show) {
    std::error_code ec;
    // The error is not looked at here: without the folder the write below fails and reports it.
    fs::create_directories(shows_dir(data_dir), ec);
    const std::string text = show_text(show);
    try {
        write_file_replacing(
            show_path(data_dir, name),
            ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const PrsError& e) {
        throw ShowError("the show could not be saved: " + std::string(e.what()));
    }
}

}  // namespace d73::rig
