/*
 * Compares two sets of settings, lists and restores backups, and reports where the unit's memory
 * departs from what is expected. A comparison loads both sides into one byte layout together with
 * a mask of the bits that are known, evens out the unknown bits and then compares. Restoring sends
 * nothing by itself at first: it asks for a plan, and a second request carrying that plan's id
 * applies it. The verify routes pass through to the session, which holds the list of differences
 * between calls.
 */
#include "server/safety_routes.hpp"

#include "prs/compare.hpp"
#include "prs/difference_json.hpp"
#include "prs/file_bytes.hpp"
#include "prs/prs_parser.hpp"
#include "prs/unread.hpp"
#include "prs/unread_record.hpp"
#include "server/backups.hpp"
#include "server/fields.hpp"
#include "server/plan_routes.hpp"
#include "server/preset_push.hpp"
#include "server/prs_library.hpp"
#include "server/route_members.hpp"
#include "server/route_status.hpp"
#include "server/unit_failure.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"
#include "session/unit_event.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view BACKUP_PREFIX = "backups/";

// `known` covers only the image, which starts IMAGE_SHIFT bytes into `file`: known[k] is the mask
// for file[k + IMAGE_SHIFT], with a set bit meaning a known one.
struct SideBytes {
    Bytes file;                     // laid out as a preset file
    bool unit = false;              // only what the unit's memory holds
    KnownBits known = all_known();  // of its image: a partial backup's or the unit's unread
};

// Bits one side does not know take the other side's, so nothing rests on them: an unread
// value is neither equal nor different.
void _blend_unknown(SideBytes& a, SideBytes& b) {
    for (std::size_t k = 0; k < STATE_IMAGE_LEN; ++k) {
        const std::size_t at = k + IMAGE_SHIFT;
        // A file may end before the image does; the bytes past the shorter side are left as they
        // are.
        if (at >= a.file.size() || at >= b.file.size()) break;
        const std::uint8_t ka = a.known[k], kb = b.known[k];
        if ((ka & kb) == 0xFF) continue;
        // With a = 0x12 known in its low half only (mask 0x0F) and b = 0x34 fully known, a becomes
        // 0x02 | 0x30 = 0x32, so just the low halves, 2 and 4, still differ. The next line reads
        // the a already filled in; a bit neither side knows thus ends as b's own on both.
        a.file[at] = static_cast<std::uint8_t>((a.file[at] & ka) | (b.file[at] & ~ka));
        b.file[at] = static_cast<std::uint8_t>((b.file[at] & kb) | (a.file[at] & ~kb));
    }
}

SideBytes _side(AppContext& ctx, const std::string& which) {
    if (which == "unit") {
        if (!ctx.dsp.live_preset())
            throw RouteStatus(409, "the unit's settings have not been read yet");
        const StateImage image = ctx.dsp.raw_state();
        // The unit has no bytes for what a file holds before the image, so zeros fill that space
        // and keep both kinds of side aligned. They are padding, not settings.
        SideBytes side{Bytes(IMAGE_SHIFT, 0), true, ctx.dsp.known()};
        side.file.insert(side.file.end(), image.begin(), image.end());
        return side;
    }
    std::optional<fs::path> path;
    // rfind from position 0 matches at the start only, so this tests for a prefix.
    if (which.rfind(BACKUP_PREFIX, 0) == 0) {
        path = backup_path(ctx.data_dir, which.substr(BACKUP_PREFIX.size()));
        if (!path) throw RouteStatus(404, "no such backup: " + which);
    } else {
        // A plain name of the data directory only: no folders.
        if (which.find('/') == std::string::npos && which.find('\\') == std::string::npos) {
            path = existing_entry(ctx.data_dir, which);
        }
        std::error_code ec;
        // Both branches end here. With the error code passed in, a path that cannot be examined
        // counts as no file and gives the 404 instead of a filesystem exception.
        if (!path || !fs::is_regular_file(*path, ec))
            throw RouteStatus(404, "file not found: " + which);
    }
    SideBytes side;
    // From here the file exists, so failing to read its mask or bytes, or to pass the preset
    // check, is a 422 with the cause and not a 404.
    try {
        side.known = file_known(*path);
        side.file = read_file_bytes(*path);
        check_preset_bytes(ByteView(side.file.data(), side.file.size()));
    } catch (const std::exception& e) {
        throw RouteStatus(422, which + ": " + e.what());
    }
    return side;
}

// Both sides are required, and an absent member is refused with the same message as one that is
// not a string.
std::string _side_name(const json& body, const char* key) {
    const json* v = find(body, key);
    if (!v || !v->is_string())
        throw RouteStatus(400,
                          std::string("'") + key +
                              "' must name a side: \"unit\", a preset file or \"backups/NAME\"");
    return v->get<std::string>();
}

ojson _list(const std::vector<Difference>& diffs, const char* a_key, const char* b_key) {
    ojson list = ojson::array();
    for (const auto& d : diffs) list.push_back(difference_json(d, a_key, b_key));
    return list;
}

// On unless the settings turn the checks off; text there, which the truth rule refuses,
// leaves them on.
bool _checks_after_edits(const ojson& settings) {
    const auto it = settings.find("check_after_edits");
    if (it == settings.end()) return true;
    try {
        return to_truth(*it);
    } catch (const ValueRefused&) {
        return true;
    }
}

}  // namespace

ojson api_compare(AppContext& ctx, const json& body) {
    if (!body.is_object())
        throw RouteStatus(400, "the request must be a JSON object with \"a\" and \"b\"");
    SideBytes a = _side(ctx, _side_name(body, "a"));
    SideBytes b = _side(ctx, _side_name(body, "b"));
    // A unit's side has only padding before the image, so as soon as one side is the unit the
    // comparison is held to the image; two files are compared in full.
    const Extent extent = a.unit || b.unit ? Extent::image : Extent::file;
    const KnownBits known_a = a.known, known_b = b.known;
    _blend_unknown(a, b);
    // The blend alone would make unknown bits look equal; the masks from before it go along so
    // that known_differences can tell them from real matches.
    const auto diffs =
        known_differences(compare_files(ByteView(a.file.data(), a.file.size()),
                                        ByteView(b.file.data(), b.file.size()), extent),
                          known_a, known_b);
    ojson answer = {{"ok", true}, {"differences", _list(diffs, "a", "b")}};
    // The places either side never read, which the differences leave out.
    for (const auto& [key, known] :
         {std::pair{"unread_a", known_a}, std::pair{"unread_b", known_b}})
        if (!all_known(known)) answer[key] = unread_of(known).paths;
    return answer;
}

ojson api_backups(AppContext& ctx, const json&) {
    ojson list = ojson::array();
    for (const auto& b : list_backups(ctx.data_dir)) {
        list.push_back({{"name", b.name},
                        {"address", b.address},
                        {"time", b.time},
                        {"preset_name", b.preset_name},
                        {"partial", !b.unread.empty()},
                        {"unread", b.unread.paths}});
    }
    const std::string error = backup_error(ctx.data_dir, ctx.address->host());
    // `error` is always present: null when there is nothing to report, otherwise the text for the
    // current unit's address.
    return {{"backups", std::move(list)}, {"error", error.empty() ? ojson() : ojson(error)}};
}

ojson api_backups_restore(AppContext& ctx, const json& body) {
    // A `plan` member takes precedence: the request then applies the plan made earlier, and `name`
    // is not looked at.
    if (const json* id = find(body, "plan")) return apply_sent(ctx, *id, "backup");
    const json* name = find(body, "name");
    // A missing name, one that is not a string and one with no backup all leave path empty. Past
    // the check below, `name` is therefore known to point at a string.
    const auto path = name && name->is_string()
                          ? backup_path(ctx.data_dir, name->get<std::string>())
                          : std::nullopt;
    if (!path) return {{"ok", false}, {"error", "backup not found"}};
    Preset preset;
    try {
        preset = read_preset(*path).preset;
    } catch (const std::exception& e) {
        return {{"ok", false}, {"error", e.what()}};
    }
    // What the backup never read from the unit is not its to restore; every mix level is,
    // so that the unit ends holding the whole backup.
    return plan_to_send(ctx, "backup " + name->get<std::string>(), preset, file_known(*path), true,
                        {}, truth_field(body, "mute_first", false));
}

ojson api_verify(AppContext& ctx, const json& body) {
    static const Members resend = {{"resend", As::switch_, 0.0}};
    if (convert(body, resend).truth("resend")) {
        // The scope object must live until resend_listed returns, so that the commands go out
        // under the resend source.
        SourceScope source({Source::resend, {}});
        return {{"ok", true}, {"sent", ctx.dsp.resend_listed()}};
    }
    if (!ctx.dsp.connected()) return failed_answer(ctx);
    // An empty optional means the read failed; an empty list means it worked and found nothing
    // different. The two must not be merged.
    const auto found = ctx.dsp.verify();
    if (!found) return {{"ok", false}, {"error", "the unit's memory could not be read"}};
    ojson answer = {{"ok", true}, {"differences", _list(*found, "unit", "expected")}};
    // What the read did not bring was not checked, sent or not.
    if (const KnownBits read = ctx.dsp.read_back(); !all_known(read))
        answer["unread"] = unread_of(read).paths;
    return answer;
}

ojson api_verify_listed(AppContext& ctx, const json&) {
    return {{"ok", true}, {"differences", _list(ctx.dsp.verify_listed(), "unit", "expected")}};
}

// An absent or null `what` is passed on as no value, which stands for the whole list; anything
// else must convert to text.
ojson api_verify_dismiss(AppContext& ctx, const json& body) {
    std::optional<std::string> what;
    if (const json* w = find(body, "what"); w && !w->is_null()) what = to_text(*w, "what");
    return {{"ok", true}, {"dismissed", ctx.dsp.dismiss_verify(what)}};
}

void install_safety_net(AppContext& ctx, const nlohmann::ordered_json& settings) {
    ctx.dsp.set_check_after_edits(_checks_after_edits(settings));
    keep_backups(ctx.dsp, ctx.data_dir, ctx.resource_dir);
}

}  // namespace d73::server
