/*
 * Converts a Show to its JSON text and back, and holds the rules a show must meet. show_text
 * writes; parse_show reads the JSON, checks format and version, builds units and groups through
 * _unit and _group, and ends with check_show. The readers look at the type of each member, while
 * check_show looks at what the values mean together: unique ids, names and addresses, and group
 * members that exist. Changes made in memory go through the same check_show.
 */
#include "rig/show.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "prs/compare.hpp"
#include "prs/prs_error.hpp"
#include "rig/unit_address.hpp"

namespace d73::rig {
namespace {

using ojson = nlohmann::ordered_json;

// Four inputs followed by eight outputs. Valid indexes end at 11, so 12 itself serves _group as a
// value sure to be refused.
constexpr int CHANNELS = 12;

// Base64 by hand: the inspection tool links statically, and a crypto library for this
// alone would not.
constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes into a 24-bit value from the top and reads it out as four 6-bit indexes.
// A short last group of n bytes gives n + 1 letters, then '=': the single byte 0x4D becomes v =
// 0x4D0000, indexes 19 and 16, so "TQ==".
std::string _base64(const Bytes& bytes) {
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - k);
        std::uint32_t v = static_cast<std::uint32_t>(bytes[k]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(bytes[k + 1]) << 8;
        if (n > 2) v |= bytes[k + 2];
        for (std::size_t c = 0; c < 4; ++c)
            out += c <= n ? BASE64[(v >> (18 - 6 * c)) & 0x3f] : '=';
    }
    return out;
}

// Strict: whole groups of four, padding only at the end, no other characters.
std::optional<Bytes> _unbase64(const std::string& text) {
    // This also makes text[k + 3] below a valid index in every group.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t k = 0; k < text.size(); k += 4) {
        const bool last = k + 4 == text.size();
        std::uint32_t v = 0;
        std::size_t pad = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            const char ch = text[k + c];
            // Padding counts only in the last group, as its fourth character, or as its third when
            // the fourth is '=' too: "TQ==" passes, "TQ=A" and "T===" do not.
            if (ch == '=' && last && c >= 2 && (c == 3 || text[k + 3] == '=')) {
                ++pad;
                v <<= 6;
                continue;
            }
            // strchr finds the terminator when asked for a zero byte, which would decode as index
            // 64, so a NUL in the text is turned away first.
            const char* at = ch ? std::strchr(BASE64, ch) : nullptr;
            if (!at || pad) return std::nullopt;
            v = v << 6 | static_cast<std::uint32_t>(at - BASE64);
        }
        // The casts keep the low eight bits. One pad drops the third byte and two drop the second
        // as well, so "TQ==" yields just 0x4D.
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// A missing member and one of the wrong type get the same message. Empty text passes here;
// check_show refuses it for ids and names, and a role may be empty.
std::string _text_member(const ojson& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw ShowError(where + ": '" + key + "' must be text");
    return it->get<std::string>();
}

// `n` counts from 0 and the messages from 1. The position is used because the name may itself be
// the member that is missing.
ShowUnit _unit(const ojson& entry, std::size_t n) {
    const std::string where = "unit " + std::to_string(n + 1);
    if (!entry.is_object()) throw ShowError(where + " is not an object");
    ShowUnit unit;
    unit.id = _text_member(entry, "id", where);
    unit.name = _text_member(entry, "name", where);
    unit.role = _text_member(entry, "role", where);
    // A missing address and a null one both mean an unbound unit; show_text writes null.
    if (const auto it = entry.find("address"); it != entry.end() && !it->is_null()) {
        if (!it->is_string()) throw ShowError(where + ": 'address' must be text or null");
        unit.address = it->get<std::string>();
    }
    const auto settings = _unbase64(_text_member(entry, "settings", where));
    if (!settings) throw ShowError(where + ": 'settings' is not base64 text");
    unit.settings = std::move(*settings);
    if (const auto it = entry.find("scenes"); it != entry.end()) {
        if (!it->is_object()) throw ShowError(where + ": 'scenes' must be an object");
        // Checked only to be an object, then kept as text without a look inside.
        unit.scenes = it->dump();
    }
    return unit;
}

Group _group(const ojson& entry, std::size_t n) {
    const std::string where = "group " + std::to_string(n + 1);
    if (!entry.is_object()) throw ShowError(where + " is not an object");
    Group group;
    group.name = _text_member(entry, "name", where);
    const auto members = entry.find("members");
    if (members == entry.end() || !members->is_array())
        throw ShowError(where + ": 'members' must be a list");
    for (const auto& m : *members) {
        const auto channel = m.is_object() ? m.find("channel") : m.end();
        if (!m.is_object() || channel == m.end() || !channel->is_number_integer())
            throw ShowError(where + ": a member needs 'unit' and a whole 'channel'");
        // Clamping before the cast keeps a huge number from wrapping into a valid channel:
        // 4294967299 would turn into 3, but is held at 12, which check_show refuses. Anything
        // negative becomes -1 and is refused likewise.
        group.members.push_back(
            {_text_member(m, "unit", where),
             static_cast<int>(std::clamp<long long>(channel->get<long long>(), -1, CHANNELS))});
    }
    return group;
}

}  // namespace

std::string channel_label(int channel) {
    return channel < 4 ? "In " + std::to_string(channel + 1) : "Out " + std::to_string(channel - 3);
}

// Members come out in the order given here, since ordered_json keeps insertion order. Nothing is
// checked: only a show that check_show accepts can be read back by parse_show.
std::string show_text(const Show& show) {
    ojson units = ojson::array();
    for (const auto& u : show.units) {
        ojson unit = {{"id", u.id},
                      {"name", u.name},
                      {"role", u.role},
                      {"address", u.address ? ojson(*u.address) : ojson()},
                      {"settings", _base64(u.settings)}};
        // Parsed again so that the scenes sit in the file as an object, which _unit demands, and
        // not as quoted text. A unit without scenes gets no such member.
        if (!u.scenes.empty()) unit["scenes"] = ojson::parse(u.scenes);
        units.push_back(std::move(unit));
    }
    ojson groups = ojson::array();
    for (const auto& g : show.groups) {
        ojson members = ojson::array();
        for (const auto& m : g.members)
            members.push_back({{"unit", m.unit}, {"channel", m.channel}});
        groups.push_back({{"name", g.name}, {"members", std::move(members)}});
    }
    const ojson file = {{"format", SHOW_FORMAT},
                        {"version", SHOW_VERSION},
                        {"units", std::move(units)},
                        {"groups", std::move(groups)}};
    return file.dump(1) + "\n";
}

Show parse_show(std::string_view text) {
    ojson file;
    try {
        file = ojson::parse(text);
    } catch (const ojson::parse_error& e) {
        // A file that ends inside its JSON was cut short (a copy that stopped, a full disk).
        const bool ended =
            e.byte >= text.size() && text.find_first_not_of(" \t\r\n") != std::string_view::npos;
        // The quoted format name must be in the part that survived. show_text writes it first, so
        // a truncated show usually still has it; other broken text is reported as no show file.
        if (ended && text.find("\"" + std::string(SHOW_FORMAT) + "\"") != std::string_view::npos)
            throw ShowError("the show file is cut short");
        throw ShowError("not a show file");
    }
    const auto format = file.is_object() ? file.find("format") : file.end();
    if (format == file.end() || *format != SHOW_FORMAT) throw ShowError("not a show file");
    const auto version = file.find("version");
    if (version == file.end() || !version->is_number_integer())
        throw ShowError("the show file has no format version");
    // Tested before units and groups are looked at, so a file of another version is named as such
    // and not blamed for one of its members.
    if (*version != SHOW_VERSION)
        throw ShowError("show file version " + version->dump() + ": this program reads version " +
                        std::to_string(SHOW_VERSION));
    const auto units = file.find("units");
    const auto groups = file.find("groups");
    if (units == file.end() || !units->is_array()) throw ShowError("'units' must be a list");
    // Groups may be left out, units may not; an empty list of either is accepted.
    if (groups != file.end() && !groups->is_array()) throw ShowError("'groups' must be a list");
    Show show;
    for (std::size_t n = 0; n < units->size(); ++n) show.units.push_back(_unit((*units)[n], n));
    if (groups != file.end())
        for (std::size_t n = 0; n < groups->size(); ++n)
            show.groups.push_back(_group((*groups)[n], n));
    check_show(show);
    return show;
}

// Stops at the first problem found. Units come first because the group checks look their members
// up in the `ids` collected there.
void check_show(const Show& show) {
    std::set<std::string> ids, names, addresses;
    for (const auto& u : show.units) {
        const std::string where = "unit '" + u.name + "'";
        if (u.id.empty()) throw ShowError(where + " has no id");
        if (!ids.insert(u.id).second) throw ShowError("two units share the id '" + u.id + "'");
        if (u.name.empty()) throw ShowError("a unit has no name");
        if (!names.insert(u.name).second) throw ShowError("two units are named '" + u.name + "'");
        if (u.address) {
            // Only the canonical spelling is accepted, which lets the set below find duplicates by
            // comparing plain text.
            if (canonical_address(*u.address) != *u.address)
                throw ShowError(where + ": '" + *u.address + "' is no IPv4 address");
            if (!addresses.insert(*u.address).second)
                throw ShowError("two units have the address " + *u.address);
        }
        try {
            check_preset_bytes(ByteView(u.settings.data(), u.settings.size()));
        } catch (const PrsError& e) {
            throw ShowError(where + ": its settings are no preset file (" + e.what() + ")");
        }
    }
    std::set<std::string> group_names;
    for (const auto& g : show.groups) {
        if (g.name.empty()) throw ShowError("a group has no name");
        if (!group_names.insert(g.name).second)
            throw ShowError("two groups are named '" + g.name + "'");
        // Fresh for each group: a channel may belong to several groups, but only once to any one
        // of them.
        std::set<std::pair<std::string, int>> seen;
        for (const auto& m : g.members) {
            if (!ids.count(m.unit))
                throw ShowError("group '" + g.name + "': no unit with the id '" + m.unit + "'");
            if (m.channel < 0 || m.channel >= CHANNELS)
                throw ShowError("group '" + g.name + "': channel " + std::to_string(m.channel) +
                                " is not 0-11");
            if (!seen.insert({m.unit, m.channel}).second)
                throw ShowError("group '" + g.name + "' lists a channel twice");
        }
    }
}

// The pointer leads into `show`, so it holds only while that show lives and its list of units is
// not altered. Null when no id matches; find_group works the same way.
const ShowUnit* find_unit(const Show& show, std::string_view id) {
    for (const auto& u : show.units)
        if (u.id == id) return &u;
    return nullptr;
}

const Group* find_group(const Show& show, std::string_view name) {
    for (const auto& g : show.groups)
        if (g.name == name) return &g;
    return nullptr;
}

}  // namespace d73::rig
