/*
 * Checks who may do what, in the two steps a request goes through. route_rule() turns a method and
 * path into the need of that route, and judge() weighs the need against the caller and the lock
 * and gives a status with an error text. The tables name each expected answer, so a route or rule
 * that changes has to be changed here as well.
 */
#include <gtest/gtest.h>

#include "access/roles.hpp"
#include "access/verdict.hpp"

namespace d73::access {
namespace {

// The split follows what a request can do: looking needs a viewer, everyday changes need an
// operator, and storing or setting up needs an administrator. Reading alone does not make a route
// a viewer's, as the plans and interfaces show. Need::local marks what no remote role may do, and
// Need::none is for pairing, which a device calls before it has any role.
TEST(RouteRules, ReadsAreAViewersChangesWithinLimitsAnOperatorsTheRestAnAdministrators) {
    const struct {
        const char* method;
        const char* path;
        Need need;
    } cases[] = {
        {"GET", "/", Need::viewer},
        {"GET", "/api/state", Need::viewer},
        {"GET", "/api/meters", Need::viewer},
        {"GET", "/api/stream", Need::viewer},
        {"POST", "/api/gain", Need::operator_},
        {"POST", "/api/mute", Need::operator_},
        {"POST", "/api/preset/recall", Need::operator_},
        {"POST", "/api/mute_all", Need::operator_},
        {"POST", "/api/preset/store", Need::administrator},
        {"POST", "/api/delay", Need::administrator},
        {"POST", "/api/hpf", Need::administrator},
        {"POST", "/api/limiter", Need::administrator},
        {"POST", "/api/matrix", Need::administrator},
        {"POST", "/api/link", Need::administrator},
        {"POST", "/api/prs/push", Need::administrator},
        {"GET", "/api/prs/list", Need::viewer},
        {"GET", "/api/sheet", Need::viewer},
        {"POST", "/api/prs/load", Need::administrator},
        {"POST", "/api/backups/restore", Need::administrator},
        {"GET", "/api/plans", Need::administrator},
        {"POST", "/api/plans/apply", Need::administrator},
        {"POST", "/api/unit_ip", Need::administrator},
        {"GET", "/api/known", Need::viewer},
        {"POST", "/api/known", Need::operator_},
        {"POST", "/api/units/name", Need::administrator},
        {"GET", "/api/interfaces", Need::administrator},
        {"POST", "/api/access/pair", Need::none},
        {"POST", "/api/access/code", Need::local},
        {"POST", "/api/access/settings", Need::local},
        // Not in the table: a route added later is closed until someone opens it.
        {"POST", "/api/something_new", Need::administrator},
        {"GET", "/api/something_new", Need::administrator},
        // The method counts: a read route asked to change is not a read.
        {"POST", "/api/state", Need::administrator},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(route_rule(c.method, c.path).need, c.need);
    }
    // Unlocking has to stay open during the lock, or nothing could lift it through this route.
    EXPECT_TRUE(route_rule("POST", "/api/access/unlock").during_lock);
    EXPECT_FALSE(route_rule("POST", "/api/mute").during_lock);
}

// Each role must survive the way to its name and back. The enumerator ends in an underscore
// because operator is a C++ keyword; the name does not. Case counts, so "Administrator" is no
// role.
TEST(RouteRules, RoleNamesReadBack) {
    for (const Role role : {Role::viewer, Role::operator_, Role::administrator})
        EXPECT_EQ(role_from_name(role_name(role)), role);
    EXPECT_EQ(role_from_name("operator"), Role::operator_);
    EXPECT_EQ(role_from_name("Administrator"), std::nullopt);
    EXPECT_EQ(role_from_name(""), std::nullopt);
}

// The checks come in a fixed order: an unpaired remote caller gets 401, a role too low 403, and
// only then does the lock answer 423. A viewer who tries to operate during the lock is therefore
// told about the role, since unlocking would not help.
TEST(Verdict, TheListenerTheRoleAndTheLockDecide) {
    Caller local = local_caller();
    // Unpaired but with the viewer role, which shows that paired decides and not the role.
    Caller nobody{Listener::remote, false, Role::viewer, "", ""};
    Caller viewer{Listener::remote, true, Role::viewer, "1", "V"};
    Caller op{Listener::remote, true, Role::operator_, "2", "O"};
    Caller admin{Listener::remote, true, Role::administrator, "3", "A"};
    // The second value of a rule, left false when not given, lets the route through during the
    // lock.
    const Rule view{Need::viewer}, operate{Need::operator_}, administer{Need::administrator},
        local_only{Need::local}, anyone{Need::none}, unlock{Need::operator_, true};
    // error is a piece of the expected text, not the whole of it, so the wording around it can
    // change.
    const struct {
        const Caller* caller;
        Rule rule;
        bool locked;
        int status;
        const char* error;
    } cases[] = {
        {&nobody, view, false, 401, "not paired"},
        {&nobody, administer, false, 401, "not paired"},
        {&nobody, local_only, false, 401, "not paired"},
        {&nobody, anyone, false, 0, ""},
        {&nobody, anyone, true, 0, ""},
        {&viewer, view, false, 0, ""},
        {&viewer, operate, false, 403, "viewer role"},
        {&viewer, operate, true, 403, "viewer role"},  // its role, not the lock
        {&op, operate, false, 0, ""},
        {&op, administer, false, 403, "operator role"},
        {&op, operate, true, 423, "show lock"},
        {&op, view, true, 0, ""},
        {&op, unlock, true, 0, ""},
        {&viewer, unlock, true, 403, "viewer role"},
        {&admin, administer, false, 0, ""},
        {&admin, local_only, false, 403, "control computer"},
        {&admin, administer, true, 423, "show lock"},
        {&local, local_only, false, 0, ""},
        {&local, administer, true, 423, "show lock"},
        {&local, local_only, true, 423, "show lock"},
        {&local, view, true, 0, ""},
    };
    // Reading goes on during the lock, while changes stop even for an administrator and for the
    // control computer itself. An administrator at a distance still cannot use a local route.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(role_name(c.caller->role)) + " paired " +
                     std::to_string(c.caller->paired) + " need " +
                     std::to_string(static_cast<int>(c.rule.need)) + " locked " +
                     std::to_string(c.locked));
        const Verdict v = judge(*c.caller, c.rule, c.locked);
        EXPECT_EQ(v.status, c.status);
        EXPECT_NE(v.error.find(c.error), std::string::npos) << v.error;
    }
    // While locked, even the control computer acts as a viewer; without the lock a caller keeps
    // its own role.
    EXPECT_EQ(acting_role(local, true), Role::viewer);
    EXPECT_EQ(acting_role(op, false), Role::operator_);
}

}  // namespace
}  // namespace d73::access
