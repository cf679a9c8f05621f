/*
 * Keeps a book of named scenes for each unit and turns a stored scene into a plan that recalls it.
 * A book lives in the open show if that show has a unit at the same address, otherwise in a JSON
 * file of its own; the read and write helpers make that choice, and the routes do not see it. A
 * change holds scenes_mutex while it reads the whole book, edits the copy and writes it back, so
 * that two changes cannot overwrite each other. Recalling only produces the plan; scene_recalled
 * sets the mark later.
 */
#include "server/scene_routes.hpp"

#include <algorithm>
#include <mutex>

#include "access/private_file.hpp"
#include "plan/scene_file.hpp"
#include "rig/rig.hpp"
#include "server/plan_routes.hpp"
#include "server/route_status.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

// The limit itself is allowed: 60 passes, 60.5 is refused.
constexpr double MAX_RAMP_SECONDS = 60;

// One change of a scenes file at a time, whichever unit's.
std::mutex scenes_mutex;

// The file is named by address_key, the same key _show_unit compares, so both places identify a
// unit alike.
std::filesystem::path _path(const std::filesystem::path& data_dir, const std::string& unit) {
    return data_dir / "scenes" / (address_key(unit) + ".json");
}

// The id of the open show's unit at `unit`: its scenes live in the show, saved with it.
std::optional<std::string> _show_unit(const AppContext& ctx, const std::string& unit) {
    const auto open = ctx.rig ? ctx.rig->open_show() : std::nullopt;
    if (!open) return std::nullopt;
    for (const auto& u : open->show->units)
        if (u.address && address_key(*u.address) == address_key(unit)) return u.id;
    return std::nullopt;
}

// The scenes of `unit`: in the open show when it holds the unit, else in the data folder.
plan::SceneBook _read_for(const AppContext& ctx, const std::string& unit) {
    try {
        if (const auto id = _show_unit(ctx, unit)) {
            const auto open = ctx.rig->open_show();
            // The show is fetched a second time here and may have been closed or changed since
            // _show_unit looked, hence the checks for no show and no unit.
            const rig::ShowUnit* u = open ? rig::find_unit(*open->show, *id) : nullptr;
            return plan::scene_book_from_json(u ? u->scenes : "");
        }
        // No file yet is not an error: it is parsed as empty text, like a show's unit that is
        // gone.
        return plan::scene_book_from_json(
            access::read_text_file(_path(ctx.data_dir, unit)).value_or(""));
    } catch (const std::exception& e) {
        throw RouteStatus(500, e.what());
    }
}
plan::SceneBook _read(const AppContext& ctx) {
    return _read_for(ctx, ctx.address->host());
}

// Must make the same choice of place as _read_for, or a changed book would land where the next
// read does not look. Callers hold scenes_mutex from their read until this returns.
void _write_for(const AppContext& ctx, const std::string& unit, const plan::SceneBook& book) {
    const std::string text = plan::scene_book_json(book).dump(2) + "\n";
    try {
        if (const auto id = _show_unit(ctx, unit)) {
            ctx.rig->change([&](const rig::Show& show) {
                // The show handed in is const, so the change is made on a copy and returned; the
                // other units' scenes go through untouched.
                rig::Show changed = show;
                for (auto& u : changed.units)
                    if (u.id == *id) u.scenes = plan::scene_book_json(book).dump();
                return changed;
            });
            return;
        }
        const auto path = _path(ctx.data_dir, unit);
        std::error_code ec;
        // The error code keeps this from throwing, so the write below is tried in any case.
        std::filesystem::create_directories(path.parent_path(), ec);
        access::write_private_file(path, text);
    } catch (const std::exception& e) {
        throw RouteStatus(500, e.what());
    }
}
void _write(const AppContext& ctx, const plan::SceneBook& book) {
    _write_for(ctx, ctx.address->host(), book);
}

std::string _name(const nlohmann::json& body) {
    const std::string name = text_field(body, "name");
    // size() counts bytes, so a letter that takes two in UTF-8 counts twice. The cast matters
    // where char is signed: bytes from 0x80 up would be negative there and pass for control
    // characters.
    if (name.empty() || name.size() > 64 || std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        }))
        throw RouteStatus(400, "a scene's name is 1 to 64 characters, no control characters");
    return name;
}

// Repeats are dropped and the first occurrence keeps its place; one unknown kind refuses the whole
// list. An empty list is accepted and gives no kinds.
std::vector<plan::Kind> _kinds(const nlohmann::json& list, const char* field) {
    if (!list.is_array()) throw RouteStatus(400, std::string("'") + field + "' must list kinds");
    std::vector<plan::Kind> kinds;
    for (const auto& v : list) {
        const auto k = v.is_string() ? plan::kind_from_name(v.get<std::string>()) : std::nullopt;
        if (!k) throw RouteStatus(400, "not a kind of parameter: " + v.dump());
        if (std::find(kinds.begin(), kinds.end(), *k) == kinds.end()) kinds.push_back(*k);
    }
    return kinds;
}

std::vector<std::string> _channels(const nlohmann::json& list) {
    if (!list.is_array()) throw RouteStatus(400, "'channels' must list channels");
    std::vector<std::string> out;
    for (const auto& v : list) {
        const std::string ch = v.is_string() ? v.get<std::string>() : std::string();
        // Accepts exactly one digit after the prefix. "/inputs/" is 8 characters long, so
        // "/inputs/3" has the required 9 and its digit is below 4, while "/inputs/4" and
        // "/inputs/10" are refused. The length is tested first, which keeps ch[from] in bounds.
        const auto number = [&](std::size_t from, int count) {
            return ch.size() == from + 1 && ch[from] >= '0' && ch[from] < '0' + count;
        };
        const bool ok = (ch.rfind("/inputs/", 0) == 0 && number(8, 4)) ||
                        (ch.rfind("/outputs/", 0) == 0 && number(9, 8));
        if (!ok) throw RouteStatus(400, "not a channel: " + v.dump() + " (\"/inputs/0\" ...)");
        out.push_back(ch);
    }
    return out;
}

// The iterator points into the caller's book and is good only until its scenes are added to or
// erased.
std::vector<plan::Scene>::iterator _scene(plan::SceneBook& book, const std::string& name) {
    const auto it = std::find_if(book.scenes.begin(), book.scenes.end(),
                                 [&](const plan::Scene& s) { return s.name == name; });
    if (it == book.scenes.end()) throw RouteStatus(404, "no scene named " + name);
    return it;
}

ojson _kinds_json(const std::vector<plan::Kind>& kinds) {
    ojson list = ojson::array();
    for (const auto k : kinds) list.push_back(plan::kind_name(k));
    return list;
}

// The scenes with the mark of the one last recalled: modified once a value its recall set
// changed (null before the unit's settings were read).
ojson _list(const AppContext& ctx, const plan::SceneBook& book) {
    const auto live = ctx.dsp.live_preset();
    ojson scenes = ojson::array();
    for (std::size_t k = 0; k < book.scenes.size(); ++k) {
        const auto& s = book.scenes[k];
        const bool recalled = s.name == book.recalled;
        // Three answers are possible: false for any scene not last recalled, null for the recalled
        // one while no settings are read, and otherwise what scene_modified finds.
        ojson modified = false;
        if (recalled && !live) modified = nullptr;
        if (recalled && live)
            modified = plan::scene_modified(s, book.protected_kinds, live->preset, ctx.dsp.known());
        scenes.push_back({{"name", s.name},
                          {"stored", book.stored[k]},
                          {"scope", _kinds_json(s.scope)},
                          {"channels", s.channels},
                          {"write_protected", s.write_protected},
                          {"recalled", recalled},
                          {"modified", modified}});
    }
    return {{"ok", true}, {"protected", _kinds_json(book.protected_kinds)}, {"scenes", scenes}};
}

}  // namespace

ojson api_scenes(AppContext& ctx, const nlohmann::json&) {
    std::lock_guard lock(scenes_mutex);
    return _list(ctx, _read(ctx));
}

ojson api_scenes_store(AppContext& ctx, const nlohmann::json& body) {
    const std::string name = _name(body);
    plan::Scene scene;
    scene.name = name;
    if (const auto* scope = find(body, "scope"))
        scene.scope = _kinds(*scope, "scope");
    else
        scene.scope.assign(std::begin(plan::ALL_KINDS), std::end(plan::ALL_KINDS));
    // Without the member the scene's channel list keeps its default, whereas a scope left out is
    // filled with all kinds above.
    if (const auto* channels = find(body, "channels")) scene.channels = _channels(*channels);
    const auto live = ctx.dsp.live_preset();
    if (!live) throw RouteStatus(409, "the unit's settings have not been read yet");
    // The known mask is stored beside the values, so that a recall can tell what the unit had
    // really sent from what was never read.
    scene.values = live->preset;
    scene.known = ctx.dsp.known();

    std::lock_guard lock(scenes_mutex);
    plan::SceneBook book = _read(ctx);
    const auto it = std::find_if(book.scenes.begin(), book.scenes.end(),
                                 [&](const plan::Scene& s) { return s.name == name; });
    // Storing under an existing name replaces the scene in its place, so the order of the list
    // does not change. The protection is tested before anything is altered.
    if (it != book.scenes.end()) {
        if (it->write_protected)
            throw RouteStatus(409, "the scene " + name + " is write-protected");
        const auto k = static_cast<std::size_t>(it - book.scenes.begin());
        *it = std::move(scene);
        book.stored[k] = plan::utc_now();
    } else {
        book.scenes.push_back(std::move(scene));
        book.stored.push_back(plan::utc_now());
    }
    _write(ctx, book);
    return _list(ctx, book);
}

ojson api_scenes_recall(AppContext& ctx, const nlohmann::json& body) {
    const std::string name = _name(body);
    Seconds ramp{};
    if (const auto* r = find(body, "ramp_seconds")) {
        // Put as "not within the range" so that a NaN, which fails every comparison, would be
        // refused as well.
        if (!r->is_number() || !(r->get<double>() >= 0 && r->get<double>() <= MAX_RAMP_SECONDS))
            throw RouteStatus(400, "'ramp_seconds' must be a number of seconds from 0 to 60");
        ramp = Seconds{r->get<double>()};
    }
    plan::Target target;
    {
        // Only the lookup is locked. The target is a value of its own, so the book can go before
        // the plan is made, and scene_recalled, which takes this same non-recursive mutex, is not
        // kept waiting.
        std::lock_guard lock(scenes_mutex);
        plan::SceneBook book = _read(ctx);
        target = plan::recall_target(*_scene(book, name), book.protected_kinds);
    }
    target.mute_first = truth_field(body, "mute_first", false);
    return plan_for_unit(ctx, "scene " + name, std::move(target), ramp);
}

ojson api_scenes_protect(AppContext& ctx, const nlohmann::json& body) {
    std::lock_guard lock(scenes_mutex);
    plan::SceneBook book = _read(ctx);
    // With `kinds` present the list of protected kinds is replaced as a whole and `name` is
    // ignored. Otherwise a single scene's flag is set, and `write_protected` has no default.
    if (const auto* kinds = find(body, "kinds")) {
        book.protected_kinds = _kinds(*kinds, "kinds");
    } else {
        _scene(book, _name(body))->write_protected = truth_field(body, "write_protected");
    }
    _write(ctx, book);
    return _list(ctx, book);
}

ojson api_scenes_remove(AppContext& ctx, const nlohmann::json& body) {
    const std::string name = _name(body);
    std::lock_guard lock(scenes_mutex);
    plan::SceneBook book = _read(ctx);
    const auto it = _scene(book, name);
    if (it->write_protected) throw RouteStatus(409, "the scene " + name + " is write-protected");
    // The time goes first because its index is worked out from `it`, which erasing the scene
    // invalidates: for the third scene the offset is 2 in both lists.
    book.stored.erase(book.stored.begin() + (it - book.scenes.begin()));
    book.scenes.erase(it);
    _write(ctx, book);
    return _list(ctx, book);
}

// Takes the unit's address instead of using ctx's current one, so the mark goes into the book of
// the unit the recall was for.
void scene_recalled(const AppContext& ctx, const std::string& unit, const std::string& name) {
    std::lock_guard lock(scenes_mutex);
    try {
        plan::SceneBook book = _read_for(ctx, unit);
        book.recalled = name;
        _write_for(ctx, unit, book);
    } catch (const std::exception&) {
        // The recall went out; only its mark is lost.
    }
}

}  // namespace d73::server
