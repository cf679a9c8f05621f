/*
 * Writes and reads the record that sits beside a partly read preset file. The same mask is stored
 * twice, as paths for file_unread and as hex for file_known, and each reader uses its own form
 * without comparing them. Both depend on _unread_record telling a missing record, which means all
 * is known, from an unreadable one, which means nothing is.
 */
#include "prs/unread_record.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "prs/file_bytes.hpp"

namespace d73 {
namespace {

namespace fs = std::filesystem;

// The record beside a file of a partial read, or none beside a whole one.
std::optional<nlohmann::json> _unread_record(const fs::path& preset_file) {
    std::error_code ec;
    const fs::path side = unread_record_path(preset_file);
    if (!fs::exists(side, ec)) return std::nullopt;
    try {
        const Bytes text = read_file_bytes(side);
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const std::exception&) {
        // A null value, not nullopt: it is no object, so both readers fall through to their
        // "nothing known" answer.
        return nlohmann::json();  // unreadable: trusted in nothing
    }
}

// Two lowercase digits per byte, high digit first: "3f" is 3 * 16 + 15 = 63. Uppercase or another
// length gives no mask.
std::optional<KnownBits> _hex_mask(const std::string& text) {
    if (text.size() != 2 * STATE_IMAGE_LEN) return std::nullopt;
    KnownBits known{};
    for (std::size_t k = 0; k < known.size(); ++k) {
        unsigned v = 0;
        for (char c : text.substr(2 * k, 2)) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : c >= 'a' && c <= 'f'                      ? c - 'a' + 10
                                                                      : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
        }
        known[k] = static_cast<std::uint8_t>(v);
    }
    return known;
}

}  // namespace

fs::path unread_record_path(const fs::path& preset_file) {
    fs::path side = preset_file;
    // += extends the file name itself, where / would add a path component.
    side += UNREAD_SUFFIX;
    return side;
}

void write_unread_record(const fs::path& preset_file, const KnownBits& known) {
    const std::string record =
        nlohmann::json{{"unread", unread_of(known).paths}, {"known", hex(known)}}.dump();
    write_file_replacing(
        unread_record_path(preset_file),
        ByteView(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
}

Unread file_unread(const fs::path& preset_file) {
    const auto record = _unread_record(preset_file);
    if (!record) return {};
    Unread unread;
    const auto it = record->is_object() ? record->find("unread") : record->end();
    // A zeroed mask knows no bit, so this lists the path of each place.
    if (it == record->end() || !it->is_array()) return unread_of(KnownBits{});
    for (const auto& p : *it)
        if (p.is_string()) unread.paths.push_back(p.get<std::string>());
    return unread;
}

KnownBits file_known(const fs::path& preset_file) {
    const auto record = _unread_record(preset_file);
    if (!record) return all_known();
    const auto it = record->is_object() ? record->find("known") : record->end();
    if (it != record->end() && it->is_string())
        if (auto mask = _hex_mask(it->get<std::string>())) return *mask;
    // Reached when "known" is missing, not a string or not a valid mask.
    return KnownBits{};
}

}  // namespace d73
