#pragma once
// Preset files in the data directory: which names are listed and which a request may use.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace d73::server {

inline constexpr const char* SEED_TEMPLATE = "00_base.prs";

// Names of the entries whose lower-cased name ends in ".prs", in byte order.
std::vector<std::string> list_prs(const std::filesystem::path& data_dir);

// The text after the last "/", or none when it holds a control character: such a name
// can only come from a forged request and never names a preset file.
std::optional<std::string> reduce_name(std::string_view requested);

// The data directory's entry of a reduced name, or none when there is no such entry.
// "." and ".." name the directories themselves, never a file.
std::optional<std::filesystem::path> existing_entry(const std::filesystem::path& data_dir,
                                                    const std::string& name);

// A save name: ".prs" appended unless it already ends so in any letter case.
std::string with_prs_suffix(std::string name);

}  // namespace d73::server
