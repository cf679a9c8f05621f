/*
 * Moves file contents between disk and memory with POSIX calls and turns a failed open, read or
 * save into a PrsError naming the path. Both readers loop until read returns 0, since one call may
 * deliver less than asked for, and repeat a call that a signal interrupted. Saving fills a
 * temporary file in the target's own directory, flushes and closes it, then renames it, because a
 * rename replaces its target in one step only within one filesystem.
 */
#include "prs/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "prs/prs_error.hpp"

namespace d73 {

namespace {

[[noreturn]] void _fail(const std::filesystem::path& path, int err) {
    throw PrsError(path.string() + ": " + std::strerror(err));
}

// Closes the descriptor on each way out of a scope, throws included; a negative fd means there is
// nothing to close.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Bytes read_file_bytes(const std::filesystem::path& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) _fail(path, errno);
    // Room for the whole file and one byte more, so the read that sees its end needs no growth.
    struct stat st {};
    const bool sized = ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
    // A pipe or device has no usable length, so it starts at 64 KiB and grows. The extra byte also
    // keeps an empty file's buffer above 0, which doubling could never enlarge.
    Bytes out(sized ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    std::size_t len = 0;
    for (;;) {
        // A read into zero bytes of room would return 0 and pass for the end of the file.
        if (len == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(f.fd, out.data() + len, out.size() - len);
        if (n < 0) {
            if (errno == EINTR) continue;
            _fail(path, errno);
        }
        if (n == 0) break;
        len += static_cast<std::size_t>(n);
    }
    out.resize(len);
    return out;
}

FileHead read_file_head(const std::filesystem::path& path, std::span<std::uint8_t> room) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) _fail(path, errno);
    FileHead head{0, 0};
    std::uint8_t rest[4096];  // beyond the room, bytes are only counted
    for (;;) {
        // With a room of 4 and a file of 10 bytes, read ends at 4 and size at 10.
        const bool in_room = head.read < room.size();
        std::uint8_t* to = in_room ? room.data() + head.read : rest;
        const std::size_t want = in_room ? room.size() - head.read : sizeof rest;
        const ssize_t n = ::read(f.fd, to, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            _fail(path, errno);
        }
        if (n == 0) break;
        if (in_room) head.read += static_cast<std::size_t>(n);
        head.size += static_cast<std::size_t>(n);
    }
    return head;
}

void write_file_replacing(const std::filesystem::path& path, ByteView bytes) {
    static std::atomic<unsigned> counter{0};
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Hidden and unique per process and call, so concurrent saves never share a file.
    // Appended piece by piece: GCC 12 at -O3 mistakes "." + a temporary for an overlapping copy.
    std::string tmp_name = ".";
    tmp_name += path.filename().string();
    tmp_name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const auto tmp = dir / tmp_name;
    int err = 0;
    {
        // O_EXCL fails on a name that already exists instead of overwriting it; this call has then
        // created nothing to remove.
        Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
        if (f.fd < 0) _fail(path, errno);
        std::size_t done = 0;
        while (done < bytes.size() && err == 0) {
            const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno != EINTR) err = errno;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        if (err == 0 && ::fsync(f.fd) != 0) err = errno;
        const int fd = f.fd;
        // Closed by hand because close can report a late write error; the -1 keeps the destructor
        // from closing the number again.
        f.fd = -1;
        if (::close(fd) != 0 && err == 0) err = errno;
    }
    if (err == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        _fail(path, err);
    }
}

}  // namespace d73
