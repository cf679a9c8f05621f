/*
 * Formats the current local time for a sheet, and saves finished bytes by filling a sibling
 * ".part" file, closing it and only then renaming it over the target.
 */
#include "sheet/sheet_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "common/local_time.hpp"

namespace d73::sheet {

std::string local_time_text() {
    return local_time("%Y-%m-%d %H:%M");
}

void write_document(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path part = path.string() + ".part";
    const auto fail = [&](int err) {
        std::remove(part.c_str());
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(err));
    };
    // A link left where the part goes is not followed out of the folder.
    const int fd =
        ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno);
    std::FILE* f = ::fdopen(fd, "wb");
    // The reason is saved first because close may overwrite errno.
    if (!f) {
        const int err = errno;
        ::close(fd);
        fail(err);
    }
    // Zeroed so that a short write which sets no errno is reported as EIO, not with a stale
    // reason.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int write_err = errno;
    // fclose flushes what is still buffered, so a full disk may show up only here.
    const bool closed = std::fclose(f) == 0;
    if (!written) fail(write_err != 0 ? write_err : EIO);
    if (!closed) fail(errno != 0 ? errno : EIO);
    if (std::rename(part.c_str(), path.c_str()) != 0) fail(errno);
}

}  // namespace d73::sheet
