/*
 * Claims a data folder with an exclusive, non-blocking flock on a file inside it. acquire opens
 * the file and tries the lock, then either writes its own name and process id as the new holder or
 * reads the other holder's line for refusal_text. The lock lasts as long as the descriptor stays
 * open, so the returned object must be kept while the folder is to stay claimed.
 */
#include "shell/instance_lock.hpp"

#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace d73::shell {
namespace {

LockHolder _read_holder(int fd) {
    char buf[256] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    LockHolder holder;
    if (n <= 0) return holder;
    std::istringstream in(std::string(buf, static_cast<std::size_t>(n)));
    in >> holder.program >> holder.pid;
    // A line without both a word and a number counts as no holder, so a half-read entry is never
    // reported.
    if (!in) holder = {};
    return holder;
}

void _write_holder(int fd, std::string_view program) {
    const std::string line = std::string(program) + " " + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0) return;
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, line.data(), line.size(), 0);
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& dir,
                                                  std::string_view program, LockHolder* holder) {
    const auto path = dir / INSTANCE_LOCK_FILE;
    // Opened without O_TRUNC, because a refused attempt must leave the holder's line readable.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Descriptor -1 marks an object without a lock; the destructor skips it.
    if (fd < 0) return InstanceLock(-1);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (holder) *holder = _read_holder(fd);
        ::close(fd);
        return std::nullopt;
    }
    _write_holder(fd, program);
    return InstanceLock(fd);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string refusal_text(std::string_view program, const std::filesystem::path& dir,
                         const LockHolder& holder) {
    std::string who = holder.program.empty()
                          ? std::string("another program")
                          : holder.program + " (process " + std::to_string(holder.pid) + ")";
    return std::string(program) + ": the data folder " + dir.string() + " is in use by " + who +
           "; one program at a time controls the unit from a data folder";
}

}  // namespace d73::shell
