#pragma once
// What remote access knows: the paired devices (their tokens only as hashes), the pairing
// code, the operators' level limits and the show lock (its PIN only as a salted hash).
// Shared by every request thread; kept in a file only the user may read, so a restart
// keeps devices and the lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/level_limits.hpp"
#include "access/pairing.hpp"
#include "access/roles.hpp"
#include "access/throttle.hpp"
#include "access/verdict.hpp"

namespace d73::access {

inline constexpr const char* ACCESS_FILE_NAME = "access.json";
inline constexpr const char* DEVICE_COOKIE = "d73_device";
inline constexpr std::size_t TOKEN_BYTES = 32;  // 256 random bits
inline constexpr std::size_t DEVICE_NAME_MAX = 40;
inline constexpr std::size_t PIN_MIN = 4, PIN_MAX = 12;
// A device's last use is kept in the file at most this often; in memory it is exact.
inline constexpr std::int64_t LAST_USE_SAVE_S = 60;

struct Device {
    std::string id;  // names it in the list; not its token
    std::string name;
    Role role = Role::viewer;
    std::string token_sha256;
    std::int64_t paired_at = 0;  // seconds since the epoch
    std::int64_t last_use = 0;
    std::int64_t saved_use = 0;  // last_use as the file has it
};

// A name as a device gave it: control characters dropped, blanks trimmed, at most
// DEVICE_NAME_MAX bytes of whole UTF-8 characters; "Device" when nothing is left.
std::string device_name(std::string_view raw);

// Why a PIN is refused (4 to 12 digits), or none.
std::optional<std::string> pin_refusal(std::string_view pin);

struct AccessClock {
    std::function<Clock::time_point()> steady;
    std::function<std::int64_t()> wall_seconds;
    static AccessClock real();
};

class AccessState {
  public:
    // Loads the file; a missing or unreadable one is an empty list, unlocked.
    explicit AccessState(std::filesystem::path file, AccessClock clock = AccessClock::real());

    // The caller behind a token that came to the remote listener: unpaired when none or no
    // device matches. Counts as the device's use.
    Caller remote_caller(std::optional<std::string_view> token);
    bool locked() const;
    LevelLimits limits() const;

    struct IssuedCode {
        std::string code;
        Role role;
    };
    // A new code for a device of `role`; none while pairing is locked out.
    std::optional<IssuedCode> issue_code(Role role);
    struct PairResult {
        PairOutcome outcome;
        std::string token;  // paired only: goes to the device once, in its cookie
        Device device;
        std::int64_t retry_after_s = 0;
        bool locked_now = false;  // this wrong code started the lock-out
    };
    PairResult pair(std::string_view code, std::string_view name);
    // False when no device has that id.
    bool revoke(std::string_view id, std::string* name = nullptr);
    bool set_role(std::string_view id, Role role);
    void set_limits(const LevelLimits& limits);

    // An empty PIN removes it (and the lock with it). Answers why a PIN is refused.
    std::optional<std::string> set_pin(std::string_view pin);
    // False when there is no PIN to unlock with.
    bool lock();
    struct UnlockResult {
        bool unlocked = false;
        bool locked_out = false;
        std::int64_t retry_after_s = 0;
    };
    UnlockResult unlock(std::string_view pin);

    // For the page on this computer: the code with its time left, the devices, the
    // limits, the lock. Never a hash.
    nlohmann::ordered_json overview() const;
    // What any page shows of the lock: {"locked", "has_pin"}.
    nlohmann::ordered_json lock_json() const;
    // The device list as overview() shows it.
    nlohmann::ordered_json devices_json() const;
    // Moves at every change of devices, roles, limits, the PIN or the lock.
    std::uint64_t version() const { return version_.load(); }

  private:
    void _save_locked();
    void _changed_locked();  // saves and moves the version
    std::int64_t _seconds_left(Clock::time_point until) const;

    std::filesystem::path file_;
    AccessClock clock_;
    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    Pairing pairing_;
    LevelLimits limits_;
    std::string pin_salt_, pin_hash_;
    bool locked_ = false;
    Throttle unlock_throttle_;
    std::mutex unlock_mutex_;
    std::atomic<std::uint64_t> version_{
        0};  // one unlock at a time, so guesses sent together each count
};

}  // namespace d73::access
