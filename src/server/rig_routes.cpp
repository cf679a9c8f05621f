/*
 * Answers the requests about shows, their units and groups, and the muting of the whole rig. Each
 * handler checks its JSON body, works on the open show or the units' sessions, and returns JSON; a
 * refusal leaves as a RouteStatus, 400 for a bad request and 409 when the state does not allow it.
 * Edits hand Rig::change a function that builds the next show from the current one, while show
 * files are written here only by new, save and save as. rig_units() is the common view of the rig,
 * with or without an open show.
 */
#include "server/rig_routes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <system_error>

#include "common/log.hpp"
#include "protocol/text.hpp"
#include "prs/compare.hpp"
#include "prs/difference_json.hpp"
#include "prs/fields.hpp"
#include "prs/file_bytes.hpp"
#include "prs/preset.hpp"
#include "prs/prs_error.hpp"
#include "rig/groups.hpp"
#include "rig/mute_all.hpp"
#include "rig/rig.hpp"
#include "rig/show_files.hpp"
#include "rig/summary.hpp"
#include "rig/unit_address.hpp"
#include "server/backups.hpp"
#include "server/config.hpp"
#include "server/plan_routes.hpp"
#include "server/preset_push.hpp"
#include "server/prs_library.hpp"
#include "server/route_status.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view RIG_PATHS[] = {"/api/shows", "/api/show", "/api/rig", "/api/mute_all",
                                          "/api/groups"};

// Being noreturn, it lets a caller use an iterator or optional right after the check that calls
// it, as _text() does.
[[noreturn]] void _bad(const std::string& message) {
    throw RouteStatus(400, message);
}

// A show error is the user's to mend: a 400 with its message.
template <class F>
ojson _checked(F&& f) {
    // Only ShowError is translated here. A RouteStatus thrown inside, such as the 409 of _rig(),
    // keeps its own status.
    try {
        return f();
    } catch (const rig::ShowError& e) {
        _bad(e.what());
    }
}

rig::Rig& _rig(AppContext& ctx) {
    if (!ctx.rig) throw RouteStatus(409, "this server keeps no rig");
    return *ctx.rig;
}

std::string _text(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) _bad(std::string("'") + key + "' must be text");
    return it->get<std::string>();
}

// Absent and wrong are different: a missing key gives none, but a key that is there with null or a
// number is refused.
std::optional<std::string> _maybe_text(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    if (!it->is_string()) _bad(std::string("'") + key + "' must be text");
    return it->get<std::string>();
}

bool _switch(const json& body, const char* key, bool fallback) {
    const auto it = body.find(key);
    if (it == body.end()) return fallback;
    if (!it->is_boolean()) _bad(std::string("'") + key + "' must be true or false");
    return it->get<bool>();
}

std::string _show_name(const json& body) {
    const auto name = rig::show_name(_text(body, "name"));
    if (!name)
        _bad(
            "a show's name is 1 to 64 characters, without '/', '\\', control characters or a "
            "leading dot");
    return *name;
}

rig::OpenShow _open(AppContext& ctx) {
    auto open = _rig(ctx).open_show();
    if (!open) _bad("no show is open");
    return *open;
}

// Passing none erases the key, so open_last_show() finds nothing to open from that record.
void _remember_show(AppContext& ctx, const std::optional<std::string>& name) {
    update_config(ctx.config_path(), [&](ojson& record) {
        if (name)
            record[LAST_SHOW_KEY] = *name;
        else
            record.erase(LAST_SHOW_KEY);
    });
}

fs::path _seed_path(const AppContext& ctx) {
    std::error_code ec;
    const fs::path in_data = ctx.data_dir / SEED_TEMPLATE;
    // A seed in the data directory wins over the one among the resources. If the check itself
    // fails, exists() gives false and the resource is used.
    return fs::exists(in_data, ec) ? in_data : ctx.resource_dir / SEED_TEMPLATE;
}

// The session for an address, or null when no unit has one. Addresses are compared by
// address_key(), so the first unit is recognised before the registry is asked.
std::shared_ptr<DSPConnection> _session_at(AppContext& ctx, const std::string& address) {
    if (address_key(address) == address_key(ctx.address->host()))
        // The first unit's session lives as long as the context: held by no one.
        return std::shared_ptr<DSPConnection>(std::shared_ptr<void>(), &ctx.dsp);
    // The returned pointer shares ownership of the unit but points at its session, so the unit
    // cannot be destroyed while a caller still holds the session.
    if (ctx.units)
        if (auto unit = ctx.units->find(address))
            return std::shared_ptr<DSPConnection>(unit, &unit->dsp());
    return nullptr;
}

// Every show unit with an address gets a session of its own, so the rig can reach it;
// started now, or with the others when the program starts them.
void _run_show_units(AppContext& ctx, bool start = true) {
    // Does nothing without a unit registry, a rig or an open show. Units without an address, and
    // those whose address already has a session, are passed over, so calling it after every edit
    // adds only what is new.
    if (!ctx.units || !ctx.rig) return;
    const auto open = ctx.rig->open_show();
    if (!open) return;
    // In the loop add() stands before "|| added", so it is called for each unit that needs it. The
    // other way round, the first success would short-circuit the rest.
    bool added = false;
    for (const auto& u : open->show->units)
        if (u.address && !_session_at(ctx, *u.address))
            added =
                ctx.units->add(ctx, *u.address, u.name, *ctx.address, start) != nullptr || added;
    if (added && !save_settings(ctx))
        log::warning("Could not save the unit list to " + ctx.config_path().string());
}

ojson _show_json(const rig::OpenShow& open) {
    ojson units = ojson::array();
    for (const auto& u : open.show->units)
        units.push_back({{"id", u.id},
                         {"name", u.name},
                         {"role", u.role},
                         {"address", u.address ? ojson(*u.address) : ojson()}});
    ojson groups = ojson::array();
    for (const auto& g : open.show->groups) {
        ojson members = ojson::array();
        for (const auto& m : g.members)
            members.push_back({{"unit", m.unit},
                               {"channel", m.channel},
                               {"label", rig::channel_label(m.channel)}});
        groups.push_back({{"name", g.name}, {"members", std::move(members)}});
    }
    return {{"name", open.name},
            {"changed", open.changed},
            {"units", std::move(units)},
            {"groups", std::move(groups)}};
}

// Order matters: _run_show_units() reads the open show, so set_open() comes first, and it is also
// why the last line may use open_show() without a check.
ojson _opened(AppContext& ctx, const std::string& name, rig::Show show, bool changed) {
    _rig(ctx).set_open(name, std::move(show), changed);
    _remember_show(ctx, name);
    _run_show_units(ctx);
    return {{"ok", true}, {"show", _show_json(*_rig(ctx).open_show())}};
}

// The settings a new show unit starts from: the seed, a preset file of the data directory or
// what the unit at `address` holds now.
Bytes _settings_from(AppContext& ctx, const std::string& from,
                     const std::optional<std::string>& address) {
    try {
        // The seed is needed for two of the sources, as the answer itself and as the base for a
        // unit's image. It is read up front, so an unreadable seed fails the request for a preset
        // file as well.
        const Bytes seed = read_file_bytes(_seed_path(ctx));
        if (from == "seed") return seed;
        if (from == "unit") {
            // "unit" needs both an address and a session that has a live preset; a request without
            // an address ends in the same refusal.
            const auto dsp = address ? _session_at(ctx, *address) : nullptr;
            if (!dsp || !dsp->live_preset()) _bad("the unit's settings have not been read");
            const StateImage image = dsp->raw_state();
            // The unit's image is laid over the seed's bytes, which gives a whole preset file and
            // not just the image.
            return backup_bytes(ByteView(seed.data(), seed.size()),
                                ByteView(image.data(), image.size()));
        }
        // Any other text is a file name. Only the part after the last "/" counts, so "sub/x.prs"
        // looks for "x.prs" in the data directory itself.
        const auto name = reduce_name(from);
        const auto path = name ? existing_entry(ctx.data_dir, *name) : std::nullopt;
        if (!path) _bad("no preset file named '" + from + "'");
        Bytes bytes = read_file_bytes(*path);
        // Checked before it is returned, so a damaged file is refused here and does not become a
        // unit's settings in the show.
        check_preset_bytes(ByteView(bytes.data(), bytes.size()));
        return bytes;
    } catch (const PrsError& e) {
        _bad(e.what());
    }
}

// Counting starts one past the number of units and goes up to the first free id. With u1 and u3 it
// starts at 3, finds u3 taken and gives u4. After the last unit is removed, its id can be given
// out again.
std::string _new_id(const rig::Show& show) {
    for (int n = static_cast<int>(show.units.size()) + 1;; ++n) {
        const std::string id = "u" + std::to_string(n);
        if (!rig::find_unit(show, id)) return id;
    }
}

// Null and a missing key both give none. A caller for whom they differ has to ask
// body.contains("address") itself, as api_show_units_change() does.
std::optional<std::string> _address_field(const json& body) {
    const auto it = body.find("address");
    if (it == body.end() || it->is_null()) return std::nullopt;
    const auto address =
        it->is_string() ? rig::canonical_address(it->get<std::string>()) : std::nullopt;
    if (!address) _bad("'address' must be a dotted IPv4 address or null");
    return address;
}

std::vector<rig::GroupMember> _members(const json& body) {
    const auto it = body.find("members");
    if (it == body.end() || !it->is_array()) _bad("'members' must be a list");
    std::vector<rig::GroupMember> members;
    for (const auto& m : *it) {
        if (!m.is_object() || !m.contains("unit") || !m["unit"].is_string() ||
            !m.contains("channel") || !m["channel"].is_number_integer())
            _bad("a member is {\"unit\": an id, \"channel\": 0-11}");
        // Read as a 64-bit number and range-checked before it is narrowed. Cut to an int first,
        // 4294967296 would become 0 and pass for a real channel.
        const long long channel = m["channel"].get<long long>();
        if (channel < 0 || channel > 11) _bad("a member's channel is 0-11");
        members.push_back({m["unit"].get<std::string>(), static_cast<int>(channel)});
    }
    return members;
}

// "ok" is false as soon as one unit failed, even if others were switched. The count of done
// channels is named "muted" or "unmuted" after the action, and "undo" is how many channels were
// changed.
ojson _mute_json(const rig::MuteOutcome& outcome, bool mute) {
    ojson failed = ojson::array();
    for (const auto& f : outcome.failed) failed.push_back({{"unit", f.unit}, {"cause", f.cause}});
    return {{"ok", outcome.failed.empty()},
            {mute ? "muted" : "unmuted", outcome.done},
            {"already", outcome.already},
            {"failed", std::move(failed)},
            {"undo", outcome.changed.size()}};
}

// A group action: the members changed, and the show's settings of offline units kept.
ojson _group_action(AppContext& ctx, const json& body, rig::GroupChange change) {
    // Holds the show for the whole function: `group` points into it and is still read inside the
    // change below.
    const auto open = _open(ctx);
    const std::string name = _text(body, "name");
    const rig::Group* group = rig::find_group(*open.show, name);
    if (!group) _bad("no group named '" + name + "'");
    // Works from the show as it was when the request came in. The result may therefore be older
    // than the show that change() hands over further down, which is why it is merged and not
    // simply put in place.
    auto outcome = rig::change_members(*open.show, *group, rig_units(ctx), change);
    if (outcome.show) {
        // Only the settings of the members' units move; other changes made meanwhile stay.
        _rig(ctx).change([&](const rig::Show& now) {
            rig::Show next = now;
            for (auto& u : next.units)
                if (const auto* edited = rig::find_unit(*outcome.show, u.id))
                    if (std::any_of(group->members.begin(), group->members.end(),
                                    [&](const auto& m) { return m.unit == u.id; }))
                        u.settings = edited->settings;
            return next;
        });
    }
    ojson answer = rig::to_json(outcome);
    // A partial failure is still a normal answer: "ok" turns false and the outcome lists what
    // failed.
    answer["ok"] = outcome.failed.empty();
    return answer;
}

// The local time of the newest backup of each address. Read again only when the backups
// folder changed: the live feed asks for the rig twice a second, and a rig's folder holds
// thousands of backups.
std::map<std::string, std::string> _newest_backups(const fs::path& data_dir) {
    struct Seen {
        fs::path dir;
        fs::file_time_type changed;
        std::map<std::string, std::string> newest;
    };
    // One cache for all requests, guarded by the mutex. It remembers a single directory, so asking
    // for another one replaces it.
    static std::mutex mutex;
    static Seen seen;
    const fs::path dir = data_dir / BACKUP_DIR;
    std::error_code ec;
    // Taken before the folder is listed. A backup that arrives during the listing gives the folder
    // a newer time than the one remembered, so the next call lists again.
    const auto changed = fs::last_write_time(dir, ec);
    std::lock_guard lock(mutex);
    if (!ec && seen.dir == dir && seen.changed == changed) return seen.newest;
    std::map<std::string, std::string> newest;
    // emplace keeps the first entry of an address and ignores later ones, so this depends on
    // list_backups() giving the newest first.
    for (const auto& b : list_backups(data_dir)) newest.emplace(b.address, b.time);
    // Without a folder time there is nothing to compare with later, so the result is returned but
    // not remembered.
    if (!ec) seen = {dir, changed, newest};
    return newest;
}

// Changes the open show's unit `id` by `change`; ShowError when there is none.
template <class F>
void _change_unit(AppContext& ctx, const std::string& id, F&& change) {
    // The edit is made on a copy, and the throw for an unknown id leaves before any next show is
    // returned. The ShowError becomes a 400 only if the caller runs inside _checked().
    _rig(ctx).change([&](const rig::Show& show) {
        rig::Show next = show;
        for (auto& u : next.units)
            if (u.id == id) {
                change(u);
                return next;
            }
        throw rig::ShowError("no unit with the id '" + id + "'");
    });
}

// The show unit a request names by `id`, with its session; a 400 for an id the open show
// does not hold.
struct Bound {
    // `unit` points into the show that `open` holds, so the two must stay together. `dsp` is null
    // when the unit has no address or no session exists for it.
    rig::OpenShow open;
    const rig::ShowUnit* unit;
    std::shared_ptr<DSPConnection> dsp;
};
Bound _bound(AppContext& ctx, const json& body) {
    Bound b{_open(ctx), nullptr, nullptr};
    const std::string id = _text(body, "id");
    b.unit = rig::find_unit(*b.open.show, id);
    if (!b.unit) _bad("no unit with the id '" + id + "'");
    if (b.unit->address) b.dsp = _session_at(ctx, *b.unit->address);
    return b;
}

// The unit's settings, read whole; a 409 while they are not, since half of them would be
// zeros and not the unit's.
StateImage _read_image(const Bound& b) {
    // The checks go from the show to the unit: no address, no connection, then blocks not yet
    // read. Each has its own words, so the user learns which one to mend.
    if (!b.unit->address) throw RouteStatus(409, rig::OFFLINE_WORDS);
    if (!b.dsp || !b.dsp->connected()) throw RouteStatus(409, rig::NOT_CONNECTED_CAUSE);
    const rig::UnitView view = rig::view_of(*b.dsp);
    if (!view.preset || !view.unread.empty())
        throw RouteStatus(409, "the unit's settings have not all been read");
    return b.dsp->raw_state();
}

}  // namespace

// A path matches when it equals an entry or goes on with "/" after it. "/api/show/units" matches
// "/api/show", while "/api/showing" does not; for the same reason "/api/shows" needs an entry of
// its own.
bool is_rig_path(std::string_view path) {
    for (std::string_view p : RIG_PATHS)
        if (path == p ||
            (path.size() > p.size() && path.substr(0, p.size()) == p && path[p.size()] == '/'))
            return true;
    return false;
}

// With an open show its units are the rig, those without an address included, with a null session.
// Otherwise the rig is the first unit followed by the registry's hosts, named "Unit 1", "Unit 2"
// and so on, and each host serves as its own id.
std::vector<rig::RigUnit> rig_units(AppContext& ctx) {
    std::vector<rig::RigUnit> units;
    const auto open = ctx.rig ? ctx.rig->open_show() : std::nullopt;
    if (open) {
        for (const auto& u : open->show->units)
            units.push_back({u.id, u.name, u.role, u.address,
                             u.address ? _session_at(ctx, *u.address) : nullptr});
        return units;
    }
    std::vector<std::string> hosts{ctx.address->host()};
    if (ctx.units)
        for (auto& h : ctx.units->hosts()) hosts.push_back(h);
    for (std::size_t n = 0; n < hosts.size(); ++n)
        units.push_back(
            {hosts[n], "Unit " + std::to_string(n + 1), "", hosts[n], _session_at(ctx, hosts[n])});
    return units;
}

// Meant to go on without a show: a missing key, a name that show_name() refuses or a file that
// cannot be read leaves none open, and only the last is logged. Sessions for its units are added
// but not started here.
void open_last_show(AppContext& ctx, const ojson& settings) {
    if (!ctx.rig) return;
    const auto it = settings.find(LAST_SHOW_KEY);
    if (it == settings.end() || !it->is_string()) return;
    const auto name = rig::show_name(it->get<std::string>());
    if (!name) return;
    try {
        ctx.rig->set_open(*name, rig::read_show(ctx.data_dir, *name), false);
        _run_show_units(ctx, false);
    } catch (const rig::ShowError& e) {
        log::warning("The last show '" + *name + "' was not opened: " + e.what());
    }
}

ojson api_shows(AppContext& ctx, const json&) {
    const auto open = ctx.rig ? ctx.rig->open_show() : std::nullopt;
    return {{"shows", rig::list_shows(ctx.data_dir)}, {"open", open ? ojson(open->name) : ojson()}};
}

ojson api_shows_new(AppContext& ctx, const json& body) {
    return _checked([&] {
        const std::string name = _show_name(body);
        std::error_code ec;
        if (fs::exists(rig::show_path(ctx.data_dir, name), ec))
            _bad("a show named '" + name + "' exists already");
        // Called only for its refusal: without a rig this throws, and no file is written for a
        // show that could not be opened.
        _rig(ctx);
        const rig::Show show;
        rig::write_show(ctx.data_dir, name, show);
        return _opened(ctx, name, show, false);
    });
}

ojson api_shows_open(AppContext& ctx, const json& body) {
    return _checked([&] {
        const std::string name = _show_name(body);
        _rig(ctx);
        // Read and checked whole before anything changes.
        rig::Show show = rig::read_show(ctx.data_dir, name);
        return _opened(ctx, name, std::move(show), false);
    });
}

ojson api_shows_save(AppContext& ctx, const json&) {
    return _checked([&] {
        // One snapshot is both written and reported as saved, so saved() is told of exactly the
        // show that is in the file, even if an edit comes in between.
        const auto open = _open(ctx);
        rig::write_show(ctx.data_dir, open.name, *open.show);
        _rig(ctx).saved(open.name, open.show);
        return ojson{{"ok", true}, {"name", open.name}};
    });
}

ojson api_shows_save_as(AppContext& ctx, const json& body) {
    return _checked([&] {
        const std::string name = _show_name(body);
        const auto open = _open(ctx);
        rig::write_show(ctx.data_dir, name, *open.show);
        _rig(ctx).saved(name, open.show);
        // The show goes on under the new name, so the record must follow. A plain save keeps its
        // name and needs no such step.
        _remember_show(ctx, name);
        return ojson{{"ok", true}, {"name", name}};
    });
}

ojson api_shows_close(AppContext& ctx, const json&) {
    _rig(ctx).close();
    _remember_show(ctx, std::nullopt);
    return {{"ok", true}};
}

ojson api_show(AppContext& ctx, const json&) {
    const auto open = ctx.rig ? ctx.rig->open_show() : std::nullopt;
    return {{"show", open ? _show_json(*open) : ojson()}};
}

ojson api_show_units_add(AppContext& ctx, const json& body) {
    return _checked([&] {
        // Refuses early when no show is open, before any settings are read from a file or a unit.
        _open(ctx);
        rig::ShowUnit unit;
        unit.name = std::string(trim_blanks(_text(body, "name")));
        unit.role = _maybe_text(body, "role").value_or("");
        unit.address = _address_field(body);
        unit.settings =
            _settings_from(ctx, _maybe_text(body, "from").value_or("seed"), unit.address);
        std::string id;
        // The id is picked inside the change, from the very show the unit is appended to. Picked
        // earlier, it could already be taken by a unit added in the meantime.
        _rig(ctx).change([&](const rig::Show& show) {
            rig::Show next = show;
            unit.id = id = _new_id(show);
            next.units.push_back(unit);
            return next;
        });
        _run_show_units(ctx);
        return ojson{{"ok", true}, {"id", id}};
    });
}

ojson api_show_units_change(AppContext& ctx, const json& body) {
    return _checked([&] {
        _open(ctx);
        const std::string id = _text(body, "id");
        const auto name = _maybe_text(body, "name");
        const auto role = _maybe_text(body, "role");
        // Tells "leave the address" from "clear it": without the key the unit keeps its address,
        // with null it goes offline in the show.
        const bool readdress = body.contains("address");
        const auto address = _address_field(body);
        _change_unit(ctx, id, [&](rig::ShowUnit& u) {
            if (name) u.name = std::string(trim_blanks(*name));
            if (role) u.role = *role;
            if (readdress) u.address = address;
        });
        _run_show_units(ctx);
        return ojson{{"ok", true}, {"id", id}};
    });
}

ojson api_show_units_remove(AppContext& ctx, const json& body) {
    return _checked([&] {
        _open(ctx);
        const std::string id = _text(body, "id");
        _rig(ctx).change([&](const rig::Show& show) {
            // Without this check erase_if would remove nothing and the answer would still say ok.
            if (!rig::find_unit(show, id)) throw rig::ShowError("no unit with the id '" + id + "'");
            rig::Show next = show;
            std::erase_if(next.units, [&](const auto& u) { return u.id == id; });
            // Its channels leave every group with it.
            for (auto& g : next.groups)
                std::erase_if(g.members, [&](const auto& m) { return m.unit == id; });
            return next;
        });
        return ojson{{"ok", true}, {"id", id}};
    });
}

ojson api_show_bind(AppContext& ctx, const json& body) {
    return _checked([&] {
        // The address is optional. With it the unit is bound anew before the comparison; without
        // it the request only compares and changes nothing.
        if (body.contains("address")) {
            const std::string id = _text(body, "id");
            const auto address = _address_field(body);
            _change_unit(ctx, id, [&](rig::ShowUnit& u) { u.address = address; });
            _run_show_units(ctx);
        }
        // Taken after the change above, since it captures the open show: taken before, it would
        // hold the old address and session.
        const Bound b = _bound(ctx, body);
        ojson answer = {{"ok", true},
                        {"id", b.unit->id},
                        {"address", b.unit->address ? ojson(*b.unit->address) : ojson()}};
        // "differences" is null when nothing could be compared, while an empty list means the
        // comparison found none.
        if (!b.dsp) {
            answer["state"] = b.unit->address ? rig::NOT_CONNECTED_CAUSE : rig::OFFLINE_WORDS;
            answer["differences"] = nullptr;
            return answer;
        }
        const rig::UnitView view = rig::view_of(*b.dsp);
        answer["state"] = phase_words(b.dsp->connection_status().phase);
        const auto diffs = rig::differences_from_show(view, b.dsp->raw_state(), *b.unit);
        if (diffs) {
            ojson list = ojson::array();
            for (const auto& d : *diffs) list.push_back(difference_json(d, "show", "unit"));
            answer["differences"] = std::move(list);
        } else {
            answer["differences"] = nullptr;
        }
        // Tells how much of the unit was still unread when the comparison was made.
        answer["unread_blocks"] = view.unread.size();
        return answer;
    });
}

ojson api_show_bind_take(AppContext& ctx, const json& body) {
    return _checked([&] {
        const Bound b = _bound(ctx, body);
        // The image is read whole before the show is touched, so a refusal leaves the unit's
        // stored settings as they were.
        const StateImage image = _read_image(b);
        const std::string id = b.unit->id;
        // Over the show's own file, so what the unit does not hold (FIR data) stays the show's.
        _change_unit(ctx, id, [&](rig::ShowUnit& u) {
            u.settings = backup_bytes(ByteView(u.settings.data(), u.settings.size()),
                                      ByteView(image.data(), image.size()));
        });
        return ojson{{"ok", true}, {"id", id}};
    });
}

ojson api_show_bind_send(AppContext& ctx, const json& body) {
    return _checked([&] {
        const Bound b = _bound(ctx, body);
        // Checked on both calls, so a plan made while the unit was connected is refused if the
        // connection is gone when it is to be sent.
        if (!b.unit->address) throw RouteStatus(409, rig::OFFLINE_WORDS);
        if (!b.dsp || !b.dsp->connected()) throw RouteStatus(409, rig::NOT_CONNECTED_CAUSE);
        // A plan first, sent on a second call naming it.
        const std::string source = "show unit " + b.unit->id;
        if (const json* plan = find(body, "plan")) return apply_sent(ctx, *plan, source);
        // The stored settings are a whole file, and the image to decode begins IMAGE_SHIFT bytes
        // in. subspan() requires them to be at least that long.
        const Preset preset = decode_preset(
            ByteView(b.unit->settings.data(), b.unit->settings.size()).subspan(IMAGE_SHIFT));
        // The whole set, every mix level included, so the unit ends holding the show's.
        return plan_to_send(ctx, source, preset, all_known(), true, *b.unit->address);
    });
}

ojson api_rig(AppContext& ctx, const json&) {
    const auto open = ctx.rig ? ctx.rig->open_show() : std::nullopt;
    const auto newest = _newest_backups(ctx.data_dir);  // by address
    ojson units = ojson::array();
    int outputs = 0;
    for (const auto& u : rig_units(ctx)) {
        std::optional<std::string> backup;
        if (u.address)
            if (const auto it = newest.find(*u.address); it != newest.end()) backup = it->second;
        // Without an open show the ids are host addresses and there is no show unit to pass, so
        // the summary gets null.
        const rig::ShowUnit* in_show = open ? rig::find_unit(*open->show, u.id) : nullptr;
        units.push_back(rig::unit_summary(u, in_show, backup));
        // Counts eight outputs for each unit, connected or not: a rig of three units gives 24.
        outputs += 8;
    }
    const auto undo = ctx.rig ? ctx.rig->last_mute().size() : 0;
    return {{"show", open ? ojson(open->name) : ojson()},
            {"units", std::move(units)},
            {"outputs", outputs},
            {"undo", undo}};
}

ojson api_mute_all(AppContext& ctx, const json& body) {
    const bool undo = _switch(body, "undo", false);
    const bool mute = _switch(body, "mute", true);
    // The page names the unit it shows as `unit` in every body: the rig's own is `id`.
    const auto only = _maybe_text(body, "id");
    auto units = rig_units(ctx);
    if (undo) {
        // Asks for the key itself because `mute` already holds its default and cannot show whether
        // the request named it.
        if (body.contains("mute") || only) _bad("'undo' takes no 'mute' and no 'id'");
        // Taking the list needs a rig, so an undo without one is a 409, while plain muting works
        // without. Just the channels the last mute changed are opened; those muted before it stay
        // muted.
        const auto changed = _rig(ctx).take_last_mute();
        ojson answer = _mute_json(rig::set_outputs(units, changed, false), false);
        answer["undo"] = 0;
        return answer;
    }
    if (only) {
        // Narrowing the list is enough to act on one unit, since the mute below runs over whatever
        // is left. An empty list means the id is unknown and is refused.
        std::erase_if(units, [&](const rig::RigUnit& u) { return u.id != *only; });
        if (units.empty()) _bad("no unit '" + *only + "' in the rig");
    }
    const auto outcome = rig::set_all_outputs(units, mute);
    // Only a mute is undone; an unmute leaves nothing to undo.
    if (ctx.rig) ctx.rig->set_last_mute(mute ? outcome.changed : std::vector<rig::ChannelRef>{});
    ojson answer = _mute_json(outcome, mute);
    // _mute_json() counts the changed channels for an unmute too, but none of them can be undone,
    // so the count is set to 0.
    if (!mute) answer["undo"] = 0;
    return answer;
}

ojson api_groups(AppContext& ctx, const json&) {
    const auto open = ctx.rig ? ctx.rig->open_show() : std::nullopt;
    return {{"groups", open ? _show_json(*open)["groups"] : ojson::array()}};
}

ojson api_groups_add(AppContext& ctx, const json& body) {
    return _checked([&] {
        _open(ctx);
        rig::Group group{std::string(trim_blanks(_text(body, "name"))), _members(body)};
        _rig(ctx).change([&](const rig::Show& show) { return rig::add_group(show, group); });
        return ojson{{"ok", true}, {"name", group.name}};
    });
}

ojson api_groups_change(AppContext& ctx, const json& body) {
    return _checked([&] {
        const auto open = _open(ctx);
        const std::string name = _text(body, "name");
        const auto renamed = _maybe_text(body, "new_name");
        const bool new_members = body.contains("members");
        const auto members = new_members ? _members(body) : std::vector<rig::GroupMember>{};
        std::string now_named = renamed ? std::string(trim_blanks(*renamed)) : name;
        // The old group is looked up in the show being changed, so members the request leaves out
        // are those the group has now. The name check is skipped when the name stays the same, or
        // a group would clash with itself.
        _rig(ctx).change([&](const rig::Show& show) {
            const rig::Group* old = rig::find_group(show, name);
            if (!old) throw rig::ShowError("no group named '" + name + "'");
            rig::Group group{now_named, new_members ? members : old->members};
            if (now_named != name && rig::find_group(show, now_named))
                throw rig::ShowError("a group named '" + now_named + "' exists already");
            return rig::change_group(show, name, group);
        });
        return ojson{{"ok", true}, {"name", now_named}};
    });
}

ojson api_groups_remove(AppContext& ctx, const json& body) {
    return _checked([&] {
        _open(ctx);
        const std::string name = _text(body, "name");
        _rig(ctx).change([&](const rig::Show& show) { return rig::remove_group(show, name); });
        return ojson{{"ok", true}, {"name", name}};
    });
}

ojson api_groups_trim(AppContext& ctx, const json& body) {
    return _checked([&] {
        // The trim must be a finite number; the text "3" is refused and not converted.
        const auto it = body.find("db");
        if (it == body.end() || !it->is_number() || !std::isfinite(it->get<double>()))
            _bad("'db' must be a number of dB");
        return _group_action(ctx, body, {rig::GroupAction::trim, it->get<double>(), false});
    });
}

ojson api_groups_mute(AppContext& ctx, const json& body) {
    return _checked([&] {
        // The key must be there: _switch() would take its fallback for a missing one and mute the
        // group unasked.
        if (!body.contains("muted")) _bad("'muted' must be true or false");
        return _group_action(ctx, body,
                             {rig::GroupAction::mute, 0.0, _switch(body, "muted", true)});
    });
}

ojson api_groups_polarity(AppContext& ctx, const json& body) {
    return _checked([&] {
        // Required for the same reason: the fallback would set the group to not inverted.
        if (!body.contains("inverted")) _bad("'inverted' must be true or false");
        return _group_action(ctx, body,
                             {rig::GroupAction::polarity, 0.0, _switch(body, "inverted", false)});
    });
}

}  // namespace d73::server
