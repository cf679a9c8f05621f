#pragma once
// One desktop program per data folder when no session bus can say so: an exclusive lock
// on a file there, held for the life of the process and dropped by the system when it ends.

#include <filesystem>
#include <optional>

namespace d73::shell {

inline constexpr const char* INSTANCE_LOCK_FILE = ".d73-desktop.lock";

class InstanceLock {
public:
    // None when another process holds the lock of that folder.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& dir);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    InstanceLock& operator=(InstanceLock&&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace d73::shell
