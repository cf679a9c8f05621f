#pragma once
// Beside a preset file made from a partial read of the unit ("NAME.prs"), the record of what
// was not read: "NAME.prs.unread", a JSON object {"unread": [places], "known": hex of the
// mask of known bits}. The preset file itself stays whole; where the unit sent nothing it
// holds the template's bytes, which the record marks as no value of the unit's.

#include <filesystem>

#include "prs/unread.hpp"

namespace d73 {

inline constexpr const char* UNREAD_SUFFIX = ".unread";

std::filesystem::path unread_record_path(const std::filesystem::path& preset_file);

// Writes the record of `known` beside the file (throws as a file write does).
void write_unread_record(const std::filesystem::path& preset_file, const KnownBits& known);

// What the record beside a file says: nothing unread when there is none; every value unread
// when it cannot be read, since then nothing of the file can be trusted as the unit's.
Unread file_unread(const std::filesystem::path& preset_file);
KnownBits file_known(const std::filesystem::path& preset_file);

}  // namespace d73
