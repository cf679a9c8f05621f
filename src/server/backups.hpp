#pragma once
// Backups of the unit's settings: after every completed handshake the unit's memory is kept
// as a preset file in backups/ of the data directory, named after the unit's address and
// the local time, unless the newest backup of that address holds the same settings.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/unread.hpp"

namespace d73 {
class DSPConnection;
}

namespace d73::server {

inline constexpr const char* BACKUP_DIR = "backups";
inline constexpr std::size_t BACKUPS_KEPT = 100;  // per address

struct Backup {
    std::string name;     // the file name within backups/
    std::string address;  // as in the name
    std::string time;     // local time, "YYYY-MM-DD HH:MM:SS"
    std::string preset_name;
    Unread unread;  // a partial backup: what the unit had not sent when it was taken
};

// Beside a partial backup "NAME.prs", its unread places: "NAME.prs.unread", a JSON object
// {"unread": [paths], "known": hex of the mask of known bits}. The preset file itself
// stays whole: where the unit sent nothing it holds the template's bytes.
inline constexpr const char* UNREAD_SUFFIX = ".unread";

// "127.0.0.1_2026-12-15_20-31-05.prs": the address with every character other than a
// letter, a digit, '.', '-' and ':' made '-', then the local time.
std::string backup_name(const std::string& address, std::chrono::system_clock::time_point when);

// A complete preset file: the template with the unit's preset name, channel blocks and
// global area laid over it from the image, bit by bit where `known` (all by default).
Bytes backup_bytes(ByteView template_file, ByteView image, const KnownBits& known = all_known());

// Writes the backup of `image` unless the newest backup of the address holds the same
// settings (and the same unread places), then keeps the newest BACKUPS_KEPT of the address.
// The template is the seed preset file (data directory first, then resources). Returns the
// name written, or none. Throws when it cannot be written.
std::optional<std::string> write_backup(const std::filesystem::path& data_dir,
                                        const std::filesystem::path& resource_dir,
                                        const std::string& address, ByteView image,
                                        std::chrono::system_clock::time_point when,
                                        const KnownBits& known = all_known());

// The unread places kept beside a backup; none for a whole one (or an unreadable record,
// which then counts as every value unread: nothing of it is trusted).
Unread backup_unread(const std::filesystem::path& backup);
// The mask of known bits kept beside a backup.
KnownBits backup_known(const std::filesystem::path& backup);

// Why the last backup of the address could not be written, in words; empty once one was.
std::string backup_error(const std::filesystem::path& data_dir, const std::string& address);

// Every backup, newest first.
std::vector<Backup> list_backups(const std::filesystem::path& data_dir);

// The path of a backup named by a plain file name that exists in backups/; none for any
// other name (folders, "..", control characters, names of no backup).
std::optional<std::filesystem::path> backup_path(const std::filesystem::path& data_dir,
                                                 const std::string& name);

// Keeps a backup after every handshake of the session from now on.
void keep_backups(DSPConnection& dsp, std::filesystem::path data_dir,
                  std::filesystem::path resource_dir);

}  // namespace d73::server
