#pragma once
// Files only the user may read (the device list, the certificate's key): made with those
// permissions from the start, written whole through a rename.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace d73::access {

// Throws std::runtime_error with the path and the system's message.
void write_private_file(const std::filesystem::path& path, std::string_view text);
// The whole file, or none when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace d73::access
