#pragma once
// Show files in the shows folder of the data directory: NAME.d73show, read whole and written
// through a temporary file and a rename, so a reader sees the old show or the new one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rig/show.hpp"

namespace d73::rig {

// A show's name as the user gives it, checked: blanks around it dropped, then 1 to 64
// characters with no folder separators, no control characters and no leading dot. None for
// anything else, so a name never reaches outside the shows folder.
std::optional<std::string> show_name(std::string_view text);

std::filesystem::path shows_dir(const std::filesystem::path& data_dir);
std::filesystem::path show_path(const std::filesystem::path& data_dir, const std::string& name);

// The names of the shows in the folder (without the suffix), sorted; none when there is no
// folder.
std::vector<std::string> list_shows(const std::filesystem::path& data_dir);

// ShowError with the file's trouble: "no show named X", or parse_show's message.
Show read_show(const std::filesystem::path& data_dir, const std::string& name);

// A show file anywhere, as the inspection tool names it: ShowError "PATH: " and the trouble.
Show read_show_file(const std::filesystem::path& path);

// Creates the folder when needed; ShowError when the file cannot be written.
void write_show(const std::filesystem::path& data_dir, const std::string& name, const Show& show);

}  // namespace d73::rig
