#pragma once
// The settings file config.json: one JSON object on one line. Members the program does
// not know are carried along unchanged.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace d73 {

inline constexpr const char* CONFIG_FILE_NAME = "config.json";

// The record in the file, or an empty object when the file is missing, unreadable, not
// JSON, not an object or an empty one. Never throws.
nlohmann::ordered_json load_config(const std::filesystem::path& path);

// Writes the whole record through a temporary file and a rename, so a failed write never
// leaves a truncated file behind. Returns false (and changes nothing) on any failure.
bool save_config(const std::filesystem::path& path, const nlohmann::ordered_json& record);

// Every change of the settings file goes through here: one at a time in the whole program,
// the file read again, `change` applied to its record, the whole written as save_config
// does. So two changes never cross and neither loses the other's members.
bool update_config(const std::filesystem::path& path,
                   const std::function<void(nlohmann::ordered_json&)>& change);

// The one-line form: ", " between members, ": " after keys, everything outside ASCII as
// \u escapes, no line break at the end. Throws nlohmann::json::type_error on invalid UTF-8.
std::string config_text(const nlohmann::ordered_json& record);

}  // namespace d73
