/*
 * Decides which places of a unit a scene covers and builds the recall from that. kind_of reads the
 * kind out of a place's path, and in_scope checks it against the scene's kinds and channels.
 * recall_target and scene_modified both rest on in_scope and the same protected list, so a place
 * that a recall leaves alone does not mark the scene as changed either.
 */
#include "plan/scene.hpp"

#include <algorithm>

namespace d73::plan {
namespace {

bool _has(const std::vector<Kind>& kinds, Kind k) {
    return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

// The slash after the prefix is required, so "/inputs/1" does not cover "/inputs/10/gain", nor the
// path "/inputs/1" itself.
bool _under(std::string_view path, std::string_view prefix) {
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path[prefix.size()] == '/';
}

}  // namespace

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::levels:
            return "levels";
        case Kind::mutes:
            return "mutes";
        case Kind::eq:
            return "eq";
        case Kind::dynamics:
            return "dynamics";
        case Kind::crossovers:
            return "crossovers";
        case Kind::limiters:
            return "limiters";
        case Kind::routing:
            return "routing";
        case Kind::delays:
            return "delays";
        case Kind::names:
            break;
    }
    return "names";
}

// Searches with kind_name, so the two cannot drift apart; the match is exact, case included. A new
// kind must also be added to ALL_KINDS to be found.
std::optional<Kind> kind_from_name(std::string_view name) {
    for (const Kind k : ALL_KINDS)
        if (kind_name(k) == name) return k;
    return std::nullopt;
}

std::optional<Kind> kind_of(std::string_view path) {
    // "/outputs/2/limiter" -> "limiter"; "/inputs/0/eq/3" -> "eq"
    const std::size_t side = path.find('/', 1);
    // A path needs three parts to have a kind: "/outputs/2" has none.
    if (side == std::string_view::npos) return std::nullopt;
    const std::size_t key = path.find('/', side + 1);
    if (key == std::string_view::npos) return std::nullopt;
    std::string_view what = path.substr(key + 1);
    // Cuts off anything deeper: "eq/3" becomes "eq". Without a further slash, find gives npos and
    // the whole text stays.
    what = what.substr(0, what.find('/'));
    struct Row {
        std::string_view what;
        Kind kind;
    };
    // The mix levels are crosspoints of the routing: protected with it.
    static constexpr Row ROWS[] = {
        {"gain", Kind::levels},       {"muted", Kind::mutes},   {"eq", Kind::eq},
        {"gate", Kind::dynamics},     {"comp", Kind::dynamics}, {"xover", Kind::crossovers},
        {"limiter", Kind::limiters},  {"lim", Kind::limiters},  {"matrix", Kind::routing},
        {"matrix_db", Kind::routing}, {"delay", Kind::delays},  {"name", Kind::names},
    };
    // Keys missing from the table have no kind, which puts them outside every scene's scope.
    for (const auto& row : ROWS)
        if (row.what == what) return row.kind;
    return std::nullopt;
}

bool in_scope(const Scene& scene, std::string_view path) {
    const auto kind = kind_of(path);
    if (!kind || !_has(scene.scope, *kind)) return false;
    // No channels listed means no limit by channel; otherwise one match is enough.
    return scene.channels.empty() ||
           std::any_of(scene.channels.begin(), scene.channels.end(),
                       [&](const std::string& ch) { return _under(path, ch); });
}

// The target carries all the scene's values, not just those in scope; the narrowing happens in
// leave, place by place.
Target recall_target(const Scene& scene, const std::vector<Kind>& protected_kinds) {
    Target t;
    t.preset = scene.values;
    t.known = scene.known;
    t.unknown_why = "not known when the scene was stored";
    t.every_mix_level = true;
    // Captures copies, since the target may be used after the caller's scene and list are gone. It
    // answers in three ways: an empty string outside the scope, a reason for a protected kind,
    // none for a place to be set.
    t.leave = [scene, protected_kinds](const std::string& path) -> std::optional<std::string> {
        if (!in_scope(scene, path)) return std::string();
        // in_scope was true, so the place has a kind and the optional can be read.
        const Kind kind = *kind_of(path);
        if (_has(protected_kinds, kind)) return "protected: " + std::string(kind_name(kind));
        return std::nullopt;
    };
    return t;
}

bool scene_modified(const Scene& scene, const std::vector<Kind>& protected_kinds, const Preset& now,
                    const KnownBits& now_known) {
    // Places unknown on either side are dropped first, then the first difference that counts
    // settles it. With limiters protected, a changed limiter does not count but a changed gain in
    // scope does.
    for (const Difference& d :
         known_differences(compare_presets(scene.values, now), scene.known, now_known)) {
        const std::string path = place_path(d.spot);
        // in_scope must come first: it guards the read of kind_of, which may be empty.
        if (in_scope(scene, path) && !_has(protected_kinds, *kind_of(path))) return true;
    }
    return false;
}

}  // namespace d73::plan
