/*
 * Lays the unit's memory image over a template preset file and stores the result as a dated backup
 * after a handshake, unless the newest backup of that address already matches. The file name is
 * the only index: listing, sorting and pruning all work from the address, time and counter parsed
 * out of it. A backup taken before everything was known gets a record beside it, and the absence
 * of that record is what marks a backup as whole. Write failures are kept in a map under one
 * mutex, filled by the handshake callback and read by backup_error.
 */
#include "server/backups.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "common/log.hpp"
#include "prs/compare.hpp"
#include "prs/file_bytes.hpp"
#include "prs/image_bytes.hpp"
#include "prs/layout.hpp"
#include "server/prs_library.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

namespace fs = std::filesystem;

// "_YYYY-MM-DD_HH-MM-SS" and, for a second backup in the same second, "-N" after it.
constexpr std::size_t STAMP_LEN = 20;

// There is no bounds check: s must be longer than the largest index asked for. _parse_name first
// makes sure of 20 characters, so its last index, 19, exists.
bool _digits(std::string_view s, std::initializer_list<std::size_t> at) {
    return std::all_of(at.begin(), at.end(), [&](std::size_t k) {
        return std::isdigit(static_cast<unsigned char>(s[k])) != 0;
    });
}

// The parts of a backup's file name, or none for any other name.
std::optional<Backup> _parse_name(const std::string& name) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".prs") return std::nullopt;
    std::string stem = name.substr(0, name.size() - 4);
    const auto under = stem.find('_');
    // The length test makes the substr below a full stamp. Splitting at the first underscore works
    // because _safe_address leaves none in the address.
    if (under == std::string::npos || under == 0 || stem.size() < under + STAMP_LEN)
        return std::nullopt;
    const std::string stamp = stem.substr(under, STAMP_LEN);
    if (!_digits(stamp, {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19}) || stamp[5] != '-' ||
        stamp[8] != '-' || stamp[11] != '_' || stamp[14] != '-' || stamp[17] != '-') {
        return std::nullopt;
    }
    // What follows the stamp is nothing or a counter: "-2" passes, while "-" and "-2x" do not.
    const std::string rest = stem.substr(under + STAMP_LEN);
    if (!rest.empty() && (rest[0] != '-' || rest.size() < 2 ||
                          !std::all_of(rest.begin() + 1, rest.end(), [](char c) {
                              return std::isdigit(static_cast<unsigned char>(c));
                          }))) {
        return std::nullopt;
    }
    Backup b;
    b.name = name;
    b.address = stem.substr(0, under);
    // "_2026-12-15_20-31-05" becomes "2026-12-15 20:31:05". Every field has a fixed width, so
    // comparing these texts in _newer is comparing times.
    b.time = stamp.substr(1, 10) + " " + stamp.substr(12, 2) + ":" + stamp.substr(15, 2) + ":" +
             stamp.substr(18, 2);
    return b;
}

// Newest first: by time, then by the same-second counter.
bool _newer(const Backup& a, const Backup& b) {
    if (a.time != b.time) return a.time > b.time;
    // For one address and second, the longer name has the larger counter: "-10" must come before
    // "-9", which a plain text comparison would turn round.
    if (a.name.size() != b.name.size()) return a.name.size() > b.name.size();
    return a.name > b.name;
}

// Underscores and slashes become '-' too, so the result has no path separator and the first
// underscore of a backup's name is the one before its stamp.
std::string _safe_address(const std::string& address) {
    std::string out = address;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-')) c = '-';
    }
    return out.empty() ? "unit" : out;
}

std::vector<Backup> _backups(const fs::path& dir) {
    std::vector<Backup> found;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a missing folder gives an empty list, and a failure
    // midway ends the walk with what was found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        // Records end in ".unread", not ".prs", so the name test drops them here.
        if (auto b = _parse_name(it->path().filename().string())) found.push_back(std::move(*b));
    }
    std::sort(found.begin(), found.end(), _newer);
    return found;
}

fs::path _sidecar(const fs::path& backup) {
    fs::path side = backup;
    // += appends to the file name itself ("x.prs" to "x.prs.unread"), where /= would name a file
    // inside a folder.
    side += UNREAD_SUFFIX;
    return side;
}

// The record beside a partial backup, or none beside a whole one.
std::optional<nlohmann::json> _unread_record(const fs::path& backup) {
    std::error_code ec;
    const fs::path side = _sidecar(backup);
    if (!fs::exists(side, ec)) return std::nullopt;
    try {
        const Bytes text = read_file_bytes(side);
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const std::exception&) {
        // A null value differs from nullopt: the callers find no object in it and treat every bit
        // as unknown, while nullopt would stand for a whole backup.
        return nlohmann::json();  // unreadable: trusted in nothing
    }
}

std::optional<KnownBits> _hex_mask(const std::string& text) {
    // Two digits are needed for each byte of the image; a mask of any other length is refused, not
    // padded.
    if (text.size() != 2 * STATE_IMAGE_LEN) return std::nullopt;
    KnownBits known{};
    for (std::size_t k = 0; k < known.size(); ++k) {
        unsigned v = 0;
        for (char c : text.substr(2 * k, 2)) {
            // Only lower-case letters count as hex digits. "d7" gives 13, then 13 * 16 + 7 = 215;
            // any other character refuses the whole mask.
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

// Why a backup could not be written, by address under each data directory.
std::mutex g_failures_mutex;
std::map<std::string, std::string> g_failures;

std::string _failure_key(const fs::path& data_dir, const std::string& address) {
    // The cleaned address cannot contain a line break, so the last one in the key always divides
    // folder from address. Writer and reader both build their keys here and so meet at the same
    // entry.
    return data_dir.string() + '\n' + _safe_address(address);
}

// The cause in words: "No space left on device (/data/backups)".
std::string _cause(const std::exception& e) {
    if (const auto* f = dynamic_cast<const fs::filesystem_error*>(&e)) {
        const std::string where = f->path1().empty() ? "" : " (" + f->path1().string() + ")";
        return f->code().message() + where;
    }
    return e.what();
}

fs::path _seed(const fs::path& data_dir, const fs::path& resource_dir) {
    std::error_code ec;
    const fs::path in_data = data_dir / SEED_TEMPLATE;
    // An error while looking in the data directory counts as no template there. The path in the
    // resource directory is returned without a check.
    return fs::exists(in_data, ec) ? in_data : resource_dir / SEED_TEMPLATE;
}

}  // namespace

std::string backup_name(const std::string& address, std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r fills the caller's own struct, so calls on several threads do not share a
    // buffer.
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return _safe_address(address) + "_" + stamp + ".prs";
}

Bytes backup_bytes(ByteView template_file, ByteView image, const KnownBits& known) {
    Bytes file(template_file.begin(), template_file.end());
    // A short template is filled up with zeros; a longer one keeps its length and its tail.
    if (file.size() < MIN_PRS_LEN) file.resize(MIN_PRS_LEN, 0);
    // The preset name onwards, through the global area; the magic's tail stays the template's.
    for (std::size_t at = PRESET_NAME_OFF; at < FIR_NAMES_OFF; ++at) {
        const std::size_t k = at - IMAGE_SHIFT;
        // Bytes past the end of the mask count as fully known.
        const std::uint8_t mask = k < known.size() ? known[k] : 0xFF;
        // Known bits come from the image, the others from the template: mask 0xF0, image 0xAB and
        // template 0x34 give 0xA0 | 0x04 = 0xA4.
        file[at] = static_cast<std::uint8_t>((byte_at(image, k) & mask) | (file[at] & ~mask));
    }
    return file;
}

Unread backup_unread(const fs::path& backup) {
    const auto record = _unread_record(backup);
    if (!record) return {};
    Unread unread;
    const auto it = record->is_object() ? record->find("unread") : record->end();
    // A record without a usable list reports everything as unread, which is not the same as the
    // empty answer for a missing record.
    if (it == record->end() || !it->is_array()) return unread_of(KnownBits{});
    for (const auto& p : *it)
        if (p.is_string()) unread.paths.push_back(p.get<std::string>());
    return unread;
}

KnownBits backup_known(const fs::path& backup) {
    const auto record = _unread_record(backup);
    if (!record) return all_known();
    const auto it = record->is_object() ? record->find("known") : record->end();
    if (it != record->end() && it->is_string())
        if (auto mask = _hex_mask(it->get<std::string>())) return *mask;
    // Reached when a record exists but its mask is missing, not a string or malformed: no bit is
    // known then.
    return KnownBits{};
}

std::string backup_error(const fs::path& data_dir, const std::string& address) {
    std::lock_guard lock(g_failures_mutex);
    const auto it = g_failures.find(_failure_key(data_dir, address));
    return it == g_failures.end() ? std::string() : it->second;
}

std::optional<std::string> write_backup(const fs::path& data_dir, const fs::path& resource_dir,
                                        const std::string& address, ByteView image,
                                        std::chrono::system_clock::time_point when,
                                        const KnownBits& known) {
    const fs::path dir = data_dir / BACKUP_DIR;
    // This form throws when the folder cannot be made, and does nothing when it already exists.
    fs::create_directories(dir);
    const Bytes file = backup_bytes(read_file_bytes(_seed(data_dir, resource_dir)), image, known);
    const Unread unread = unread_of(known);
    const bool partial = !all_known(known);

    const std::string safe = _safe_address(address);
    std::vector<Backup> mine;
    // The sorted order is kept, so mine.front() is the newest backup of this address.
    for (auto& b : _backups(dir))
        if (b.address == safe) mine.push_back(std::move(b));
    if (!mine.empty()) {
        try {
            const Bytes newest = read_file_bytes(dir / mine.front().name);
            // The masks must match as well as the settings: bits never received hold template
            // values, which may happen to equal the real ones, so equal bytes do not prove an
            // equal backup.
            if (backup_known(dir / mine.front().name) == known &&
                compare_files(ByteView(newest.data(), newest.size()),
                              ByteView(file.data(), file.size()), Extent::image)
                    .empty()) {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            // An unreadable newest backup is no reason to keep none.
        }
    }

    std::string name = backup_name(address, when);
    std::error_code ec;
    // Counting starts at 2: after "..._20-31-05.prs" comes "..._20-31-05-2.prs".
    for (int n = 2; fs::exists(dir / name, ec); ++n) {
        // Built afresh in each round so that counters do not pile up as "-2-3".
        name = backup_name(address, when);
        name = name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".prs";
    }
    // The record first: a backup without it would pass for a whole one.
    if (partial) {
        const std::string record =
            nlohmann::json{{"unread", unread.paths}, {"known", hex(known)}}.dump();
        write_file_replacing(
            _sidecar(dir / name),
            ByteView(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
    }
    try {
        write_file_replacing(dir / name, ByteView(file.data(), file.size()));
    } catch (...) {
        // Takes back the record, so that none is left without its backup. The error code overload
        // does not throw on a failed removal, so the first exception is the one passed on.
        fs::remove(_sidecar(dir / name), ec);
        throw;
    }

    // The name has the form _parse_name accepts, hence no test before the dereference. Placed
    // first without sorting, the backup just written cannot be pruned by the loop below.
    mine.insert(mine.begin(), *_parse_name(name));
    // With 100 older backups the list has 101 entries and the one at index 100, the oldest, goes.
    // A failed removal is ignored, as the new backup is already written.
    for (std::size_t k = BACKUPS_KEPT; k < mine.size(); ++k) {
        fs::remove(dir / mine[k].name, ec);
        fs::remove(_sidecar(dir / mine[k].name), ec);
    }
    return name;
}

std::vector<Backup> list_backups(const fs::path& data_dir) {
    std::vector<Backup> found = _backups(data_dir / BACKUP_DIR);
    for (auto& b : found) {
        // Only the start of each file is read, which is enough for the preset name. If that fails,
        // the backup is still listed, with an empty preset name.
        std::array<std::uint8_t, INPUT_BASE> head{};
        try {
            const FileHead got = read_file_head(data_dir / BACKUP_DIR / b.name, head);
            // The view ends at the bytes really read, not at the end of the buffer.
            b.preset_name =
                text_at(ByteView(head.data(), got.read), PRESET_NAME_OFF, PRESET_NAME_LEN);
        } catch (const std::exception&) {
        }
        b.unread = backup_unread(data_dir / BACKUP_DIR / b.name);
    }
    return found;
}

std::optional<fs::path> backup_path(const fs::path& data_dir, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    // The unsigned type matters: as signed char, the bytes of a non-ASCII UTF-8 name would be
    // negative and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    const fs::path path = data_dir / BACKUP_DIR / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

void keep_backups(DSPConnection& dsp, fs::path data_dir, fs::path resource_dir) {
    // The callback owns its copies of both paths but only refers to dsp, which must therefore
    // still exist whenever the callback runs.
    dsp.on_handshake([&dsp, data_dir = std::move(data_dir),
                      resource_dir = std::move(resource_dir)](const std::string& host) {
        const StateImage image = dsp.raw_state();
        const KnownBits known = dsp.known();
        const std::string key = _failure_key(data_dir, host);
        try {
            if (auto name =
                    write_backup(data_dir, resource_dir, host, ByteView(image.data(), image.size()),
                                 std::chrono::system_clock::now(), known)) {
                log::info(std::string(all_known(known) ? "Backup" : "Partial backup") +
                          " of the unit's settings: " + *name);
            }
            // Taken only after the file work, so backup_error does not wait for the disk. An
            // unchanged backup clears the old failure too.
            std::lock_guard lock(g_failures_mutex);
            g_failures.erase(key);
        } catch (const std::exception& e) {
            const std::string error = "Backup not written: " + _cause(e);
            std::lock_guard lock(g_failures_mutex);
            // A first failure creates an empty entry, which differs from the message and so gets
            // logged. Success erases the entry, so the same cause is logged again if it returns
            // later.
            auto& last = g_failures[key];
            // Once per cause: every reconnect would say it again.
            if (last != error) log::warning(error);
            last = error;
        }
    });
}

}  // namespace d73::server
