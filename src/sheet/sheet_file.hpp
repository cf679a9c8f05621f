#pragma once
// Writing a sheet to a file the user named: the whole document or nothing.

#include <filesystem>
#include <string>

namespace d73::sheet {

// The local date and time as the title block prints it ("2027-01-05 14:03").
std::string local_time_text();

// Writes `bytes` to `path` through a file beside it, so a failed write leaves no half
// document and an earlier file as it was. std::runtime_error naming the path and the
// system's reason.
void write_document(const std::filesystem::path& path, const std::string& bytes);

}  // namespace d73::sheet
