#pragma once
// Whether a caller may use a route: the one decision every transport makes before a
// route runs, so a refused request reaches nothing.

#include <string>

#include "access/roles.hpp"

namespace d73::access {

// The listener a request arrived on decides who asks: the loopback page is this
// computer's own; the remote one needs a paired device.
enum class Listener { loopback, remote };

struct Caller {
    Listener listener = Listener::loopback;
    bool paired = false;  // remote: a valid device token came with the request
    Role role = Role::administrator;
    std::string device_id;    // remote and paired only
    std::string device_name;  // remote and paired only
};

// The loopback page: an administrator on this computer.
Caller local_caller();

struct Verdict {
    int status = 0;  // 0: allowed; else 401, 403 or 423
    std::string error;
    bool allowed() const { return status == 0; }
};

inline constexpr const char* UNPAIRED_ERROR =
    "this device is not paired: enter the code shown on the control computer";
inline constexpr const char* LOCKED_ERROR =
    "the show lock is on: changes wait until its PIN is entered";

// The role a caller acts with: a viewer's while the show lock is on.
Role acting_role(const Caller& caller, bool locked);

Verdict judge(const Caller& caller, const Rule& rule, bool locked);

}  // namespace d73::access
