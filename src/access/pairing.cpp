/*
 * Keeps at most one code with its role and deadline, and puts both issuing and guessing behind one
 * throttle, so a lock-out stops both.
 */
#include "access/pairing.hpp"

#include "access/secrets.hpp"

namespace d73::access {

bool Pairing::issue(std::string code, Role role, Clock::time_point now) {
    if (throttle_.blocked_until(now)) return false;
    code_ = ActiveCode{std::move(code), role, now + CODE_LIFETIME};
    return true;
}

std::optional<ActiveCode> Pairing::active(Clock::time_point now) const {
    if (code_ && now < code_->expires) return code_;
    return std::nullopt;
}

PairAttempt Pairing::attempt(std::string_view code, Clock::time_point now) {
    if (const auto until = throttle_.blocked_until(now))
        return {PairOutcome::locked_out, Role::viewer, until};
    // An expired code yields none here, so even its right digits count as a wrong guess.
    const auto current = active(now);
    if (current && same_secret(current->code, code)) {
        code_.reset();
        throttle_.right();
        return {PairOutcome::paired, current->role, std::nullopt};
    }
    // True means this guess began the lock-out, so the result carries its end time.
    if (throttle_.wrong(now)) {
        code_.reset();
        return {PairOutcome::wrong, Role::viewer, throttle_.blocked_until(now)};
    }
    return {PairOutcome::wrong, Role::viewer, std::nullopt};
}

}  // namespace d73::access
