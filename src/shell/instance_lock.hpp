#pragma once
// One controlling program per data folder: an exclusive lock on a file there, held for the
// life of the process and dropped by the system when it ends. Both programs take the same
// lock, so a desktop and a bare server never fight over the unit's one control connection.
// The holder writes its name and process id into the file, so a refusal can name it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace d73::shell {

inline constexpr const char* INSTANCE_LOCK_FILE = ".d73.lock";

// Who holds a data folder; program empty when the file does not say.
struct LockHolder {
    std::string program;
    long pid = 0;
};

class InstanceLock {
  public:
    // None when another process holds the lock of that folder; then *holder, when given,
    // says who. A folder where no lock file can be made does not keep a program from
    // starting.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& dir,
                                               std::string_view program,
                                               LockHolder* holder = nullptr);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    InstanceLock& operator=(InstanceLock&&) = delete;

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

// "d73-server: the data folder /x is in use by d73-desktop (process 123); one program at a
// time controls the unit from a data folder"
std::string refusal_text(std::string_view program, const std::filesystem::path& dir,
                         const LockHolder& holder);

}  // namespace d73::shell
