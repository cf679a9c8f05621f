/*
 * Finds the program's folder and the user's home, and settles from them where resources and user
 * data live. A resources folder beside the program wins and serves as both; the home folder comes
 * into play only when that one is missing and the installed one exists.
 */
#include "shell/paths.hpp"

#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/prs_library.hpp"

namespace d73::shell {

namespace fs = std::filesystem;

fs::path program_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return fs::current_path();
}

fs::path home_dir() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

void seed_data_dir(const fs::path& resource_dir, const fs::path& data_dir) {
    const fs::path source = resource_dir / server::SEED_TEMPLATE;
    const fs::path target = data_dir / server::SEED_TEMPLATE;
    std::error_code ec;
    // A template already in the data folder is kept, so the user's changes to it survive the next
    // start.
    if (!fs::exists(source, ec) || fs::exists(target, ec)) return;
    // If the target appears after the check above, copy_file returns false and its mode and times
    // stay untouched.
    if (!fs::copy_file(source, target, fs::copy_options::skip_existing, ec) || ec) return;
    fs::permissions(target, fs::status(source, ec).permissions(), ec);
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
}

Dirs locate_dirs(const fs::path& program_dir, const fs::path& home) {
    std::error_code ec;
    const fs::path beside = program_dir / "resources";
    // Works on the text alone: /usr/bin gives /usr/share/d73/resources.
    const fs::path installed = (program_dir / INSTALLED_RESOURCES).lexically_normal();
    // With neither folder present the unpackaged form is returned, and nothing is created under
    // home.
    if (fs::is_directory(beside, ec) || !fs::is_directory(installed, ec))
        return Dirs{beside, beside, false};

    Dirs dirs{installed, home / DATA_FOLDER, true};
    fs::create_directories(dirs.data_dir);  // a start-up that cannot make it stops here
    seed_data_dir(dirs.resource_dir, dirs.data_dir);
    return dirs;
}

}  // namespace d73::shell
