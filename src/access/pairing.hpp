#pragma once
// The pairing code: six digits shown on this computer's page, good for two minutes and
// one device, guarded by the throttle.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "access/roles.hpp"
#include "access/throttle.hpp"

namespace d73::access {

inline constexpr int CODE_DIGITS = 6;
inline constexpr auto CODE_LIFETIME = std::chrono::minutes(2);

struct ActiveCode {
    std::string code;
    Role role;  // the role the device that enters it gets
    Clock::time_point expires;
};

enum class PairOutcome { paired, wrong, locked_out };

struct PairAttempt {
    PairOutcome outcome;
    Role role = Role::viewer;                        // paired
    std::optional<Clock::time_point> blocked_until;  // locked_out, or wrong that started it
};

class Pairing {
  public:
    // Makes `code` the one code, replacing any. Refused (false) while pairing is locked out.
    bool issue(std::string code, Role role, Clock::time_point now);
    std::optional<ActiveCode> active(Clock::time_point now) const;
    std::optional<Clock::time_point> blocked_until(Clock::time_point now) const {
        return throttle_.blocked_until(now);
    }
    // A right code pairs once and is used up; a lock-out also ends the code it guarded.
    PairAttempt attempt(std::string_view code, Clock::time_point now);
    void cancel() { code_.reset(); }

  private:
    std::optional<ActiveCode> code_;
    Throttle throttle_;
};

}  // namespace d73::access
