#pragma once
// Where the program's own files and the user's files live.
// Unpackaged (a build tree): resources/ beside the program is both folders.
// Packaged (as installed): <prefix>/share/d73/resources holds the program's files and the
// user's files go to "~/Documents/Varizi DSP D73", seeded with the template.

#include <filesystem>

namespace d73::shell {

inline constexpr const char* DATA_FOLDER = "Documents/Varizi DSP D73";
inline constexpr const char* INSTALLED_RESOURCES = "../share/d73/resources";

struct Dirs {
    std::filesystem::path resource_dir;
    std::filesystem::path data_dir;
    bool packaged = false;
};

// The folder of the running program.
std::filesystem::path program_dir();

// Fixes both folders for a program in program_dir; in the packaged form creates the data
// folder under home (throws std::filesystem::filesystem_error when it cannot) and seeds it.
Dirs locate_dirs(const std::filesystem::path& program_dir, const std::filesystem::path& home);

// The user's home folder: $HOME, else the password database.
std::filesystem::path home_dir();

// Copies 00_base.prs with its permission bits and times when the data folder lacks it.
// Failures are ignored: the user can still open and save other files.
void seed_data_dir(const std::filesystem::path& resource_dir,
                   const std::filesystem::path& data_dir);

}  // namespace d73::shell
