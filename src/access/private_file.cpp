/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target, so a
 * reader finds either the old text or the new, never a part.
 */
#include "access/private_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace d73::access {

void write_private_file(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path temp = path.string() + ".new";
    const auto fail = [&](const std::filesystem::path& which) {
        throw std::runtime_error(which.string() + ": " + std::strerror(errno));
    };
    ::unlink(temp.c_str());
    // O_EXCL insists on creating the file, so mode 0600 holds from the first byte; a leftover must
    // be unlinked first or this fails.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(temp);
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the loop continues from done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Kept because close and unlink may overwrite errno before fail reads it.
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = error;
            fail(temp);
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the final name is not given to text still waiting
    // to reach the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        fail(temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        fail(path);
    }
}

// An empty file gives an empty string, not none.
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace d73::access
