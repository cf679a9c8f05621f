#include "access/roles.hpp"

#include <array>

namespace d73::access {
namespace {

struct Row {
    std::string_view method;
    std::string_view path;
    Rule rule;
};

constexpr Rule VIEW{Need::viewer};
constexpr Rule OPERATE{Need::operator_};
constexpr Rule LOCAL{Need::local};

// Reading what the unit does is a viewer's; changing the sound within limits an operator's
// (gains, mutes, recalls); everything else, and every route not named here, an
// administrator's.
constexpr std::array ROWS = {
    Row{"GET", "/", VIEW},
    Row{"GET", "/api/state", VIEW},
    Row{"GET", "/api/livestate", VIEW},
    Row{"GET", "/api/meters", VIEW},
    Row{"GET", "/api/stream", VIEW},
    Row{"GET", "/api/connection", VIEW},
    Row{"GET", "/api/eq_export", VIEW},
    Row{"GET", "/api/sheet", VIEW},  // the settings as a record, as the live preset shows them
    Row{"GET", "/api/verify", VIEW},
    Row{"GET", "/api/units", VIEW},
    // What this computer knows of a unit: every page reads it; an operator's edits made while
    // the unit is away are kept in it.
    Row{"GET", "/api/known", VIEW},
    Row{"POST", "/api/known", OPERATE},
    // The lists of files and backups are reads; opening, pushing or restoring one is not.
    Row{"GET", "/api/prs/list", VIEW},
    Row{"GET", "/api/backups", VIEW},
    Row{"GET", "/api/rig", VIEW},
    Row{"GET", "/api/groups", VIEW},
    Row{"GET", "/api/shows", VIEW},
    Row{"GET", "/api/show", VIEW},
    Row{"GET", "/api/events", VIEW},
    Row{"GET", "/api/events.csv", VIEW},
    Row{"POST", "/api/gain", OPERATE},
    Row{"POST", "/api/mute", OPERATE},
    Row{"POST", "/api/preset/recall", OPERATE},
    Row{"POST", "/api/mute_all", OPERATE},
    Row{"GET", "/api/access/me", VIEW},
    Row{"POST", "/api/access/pair", {Need::none, true}},
    Row{"POST", "/api/access/lock", OPERATE},
    Row{"POST", "/api/access/unlock", {Need::operator_, true}},
    Row{"GET", "/api/access", LOCAL},
    Row{"POST", "/api/access/settings", LOCAL},
    Row{"POST", "/api/access/code", LOCAL},
    Row{"POST", "/api/access/revoke", LOCAL},
    Row{"POST", "/api/access/role", LOCAL},
    Row{"POST", "/api/access/limits", LOCAL},
    Row{"POST", "/api/access/pin", LOCAL},
};

}  // namespace

std::string_view role_name(Role role) {
    switch (role) {
        case Role::viewer:
            return "viewer";
        case Role::operator_:
            return "operator";
        case Role::administrator:
            return "administrator";
    }
    return "viewer";
}

std::optional<Role> role_from_name(std::string_view name) {
    for (const Role role : {Role::viewer, Role::operator_, Role::administrator})
        if (role_name(role) == name) return role;
    return std::nullopt;
}

Rule route_rule(std::string_view method, std::string_view path) {
    for (const auto& row : ROWS)
        if (row.method == method && row.path == path) return row.rule;
    return Rule{};
}

}  // namespace d73::access
