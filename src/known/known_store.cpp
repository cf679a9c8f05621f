#include "known/known_store.hpp"

#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "common/local_time.hpp"
#include "common/log.hpp"
#include "prs/file_bytes.hpp"

namespace d73::known {
namespace {

using ojson = nlohmann::ordered_json;

// The record in the file; none when there is no file. Throws when there is one that does
// not hold a JSON object.
std::optional<ojson> _load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open it");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read it");
    auto record = ojson::parse(text, nullptr, false);
    if (record.is_discarded()) throw std::runtime_error("it is not JSON");
    if (!record.is_object()) throw std::runtime_error("it holds no JSON object");
    return record;
}

}  // namespace

bool valid_section_name(std::string_view name) {
    if (name.empty() || name.size() > SECTION_NAME_MAX) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

KnownStore::KnownStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::filesystem::path KnownStore::path_of(const std::string& address) const {
    // An address is dotted digits; any other text (a settings file's unit_ip is not checked)
    // keeps to the folder: no separator survives.
    std::string name = address;
    for (char& c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '.' || c == '-'))
            c = '_';
    return dir_ / (name + ".json");
}

KnownStore::Entry& KnownStore::entry_locked(const std::string& address) {
    if (const auto it = entries_.find(address); it != entries_.end()) return it->second;
    Entry entry{ojson::object(), next_version_++};
    const auto path = path_of(address);
    try {
        if (auto record = _load(path)) entry.sections = std::move(*record);
    } catch (const std::exception& e) {
        // Kept for whoever wants to look, out of the program's way.
        auto aside = path;
        aside += ".unreadable-" + local_time("%Y%m%d-%H%M%S");
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        log::warning("What this computer knew of " + address + " could not be read from " +
                     path.string() + " (" + e.what() + "); " +
                     (ec ? "it could not be set aside either" : "set aside as " + aside.string()) +
                     ", starting without it");
    }
    return entries_.emplace(address, std::move(entry)).first->second;
}

KnownStore::Record KnownStore::read(const std::string& address) {
    std::lock_guard lock(mutex_);
    const Entry& entry = entry_locked(address);
    return {entry.sections, entry.version};
}

std::uint64_t KnownStore::version(const std::string& address) {
    std::lock_guard lock(mutex_);
    return entry_locked(address).version;
}

KnownStore::Written KnownStore::set(const std::string& address, const std::string& section,
                                    ojson value, std::optional<std::uint64_t> base) {
    if (!valid_section_name(section))
        throw std::invalid_argument("no section may be named \"" + section + "\"");
    std::lock_guard lock(mutex_);
    Entry& entry = entry_locked(address);
    if (base && *base != entry.version) return {entry.version, false, true};
    if (value.is_null()) {
        entry.sections.erase(section);
    } else {
        if (!entry.sections.contains(section) && entry.sections.size() >= SECTIONS_MAX)
            throw std::invalid_argument("a unit's record holds at most " +
                                        std::to_string(SECTIONS_MAX) + " sections");
        entry.sections[section] = std::move(value);
    }
    entry.version = next_version_++;
    Written written{entry.version, false};
    try {
        std::filesystem::create_directories(dir_);
        const std::string text = entry.sections.dump(-1, ' ', true);
        write_file_replacing(
            path_of(address),
            ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        written.saved = true;
    } catch (const std::exception& e) {
        log::warning("What this computer knows of " + address + " could not be saved to " +
                     path_of(address).string() + ": " + e.what());
    }
    return written;
}

}  // namespace d73::known
