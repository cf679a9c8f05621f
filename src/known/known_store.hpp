#pragma once
// What this computer knows of each unit and the unit itself does not tell: edits it has not
// received, values it never reports, the generator as set from here, kept choices. One JSON
// object of named sections per unit address, in <data>/known/<address>.json, so every tab,
// every browser and the window see the same, across restarts of the program and the machine.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace d73::known {

inline constexpr std::size_t SECTION_NAME_MAX = 40;
inline constexpr std::size_t SECTIONS_MAX = 32;

// A section's name: 1 to 40 of a-z, 0-9, "-" and "_".
bool valid_section_name(std::string_view name);

class KnownStore {
  public:
    explicit KnownStore(std::filesystem::path dir);

    struct Record {
        nlohmann::ordered_json sections;  // an object, empty when nothing is known
        std::uint64_t version = 0;        // moves with every change of this unit's record
    };
    // The unit's record, read from its file the first time. A file that cannot be read as
    // a JSON object is set aside (renamed beside it, with a warning) and the unit starts
    // with nothing known.
    Record read(const std::string& address);

    struct Written {
        std::uint64_t version = 0;
        bool saved = false;     // false: kept in memory, but the file could not be written
        bool conflict = false;  // nothing written: the record was not at `base`
    };
    // Sets one section (null removes it) and writes the whole record at once: a reader
    // finds the old file or the new one, never a part. With a base version, only when the
    // record is still at it: a page that changed a section from what it last read never
    // drops what another page added meanwhile. Throws std::invalid_argument for a bad
    // section name or a record past SECTIONS_MAX.
    Written set(const std::string& address, const std::string& section,
                nlohmann::ordered_json value, std::optional<std::uint64_t> base = std::nullopt);

    // The version of the unit's record as read() would give it.
    std::uint64_t version(const std::string& address);

    // <dir>/<address>.json; a character of the address other than a letter, digit, "." or
    // "-" is written "_", so the file stays in the folder.
    std::filesystem::path path_of(const std::string& address) const;

  private:
    struct Entry {
        nlohmann::ordered_json sections;
        std::uint64_t version = 0;
    };
    Entry& entry_locked(const std::string& address);

    const std::filesystem::path dir_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;  // guarded by mutex_
    std::uint64_t next_version_ = 1;        // guarded by mutex_; one count for all units
};

}  // namespace d73::known
