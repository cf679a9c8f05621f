/*
 * Decides on a request by checks in a fixed order: pairing, then place, then role, then show lock.
 * The first that fails gives the status and message; a default Verdict means allowed.
 */
#include "access/verdict.hpp"

namespace d73::access {
namespace {

// Relies on Role being declared from least to most powerful.
int _rank(Role role) {
    return static_cast<int>(role);
}

bool _role_meets(Role role, Need need) {
    switch (need) {
        case Need::none:
        case Need::viewer:
            return true;
        case Need::operator_:
            return _rank(role) >= _rank(Role::operator_);
        case Need::administrator:
        case Need::local:
            return role == Role::administrator;
    }
    return false;
}

}  // namespace

Caller local_caller() {
    return Caller{};
}

Role acting_role(const Caller& caller, bool locked) {
    return locked ? Role::viewer : caller.role;
}

Verdict judge(const Caller& caller, const Rule& rule, bool locked) {
    if (caller.listener == Listener::remote && !caller.paired) {
        if (rule.need == Need::none) return {};
        return {401, UNPAIRED_ERROR};
    }
    if (rule.need == Need::local && caller.listener != Listener::loopback)
        return {403, "only the page on the control computer may do this"};
    // Its own role first: a lock never makes a refusal by role look like a wait.
    if (!_role_meets(caller.role, rule.need))
        return {403, "not allowed for the " + std::string(role_name(caller.role)) + " role"};
    // Under the lock, whatever a viewer may do still passes. For a route needing an operator, an
    // operator gets 423 here, while a viewer already got 403 above.
    if (locked && !rule.during_lock && !_role_meets(Role::viewer, rule.need))
        return {423, LOCKED_ERROR};
    return {};
}

}  // namespace d73::access
