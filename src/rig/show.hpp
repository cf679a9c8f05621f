#pragma once
// A show: the units of a rig, each with its name, role, address (none until it is bound) and
// settings, and the groups of channels across them. Each unit's settings are a whole preset
// file's bytes, so the preset file stays the one settings format. The show file is JSON with
// a format name and version; the settings travel base64-encoded. Pure.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.hpp"

namespace d73::rig {

inline constexpr const char* SHOW_FORMAT = "d73show";
inline constexpr int SHOW_VERSION = 1;
inline constexpr const char* SHOW_SUFFIX = ".d73show";
inline constexpr const char* SHOWS_DIR = "shows";

// The one error type of the rig layer: a show file that cannot be read, or a change of a
// show that cannot be made. The message is the user's.
struct ShowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ShowUnit {
    std::string id;  // stable within the show: groups name their members by it
    std::string name;
    std::string role;
    std::optional<std::string> address;  // dotted IPv4; none until bound
    Bytes settings;                      // a whole preset file
    std::string scenes{};  // the unit's scenes as JSON text, kept as they are; empty: none
    bool operator==(const ShowUnit&) const = default;
};

struct GroupMember {
    std::string unit;  // a ShowUnit id
    int channel = 0;   // device channel index: inputs 0-3, outputs 4-11
    bool operator==(const GroupMember&) const = default;
};

struct Group {
    std::string name;
    std::vector<GroupMember> members;
    bool operator==(const Group&) const = default;
};

struct Show {
    std::vector<ShowUnit> units;
    std::vector<Group> groups;
    bool operator==(const Show&) const = default;
};

// The show file's text.
std::string show_text(const Show& show);

// The show a file's text holds, checked whole: ShowError "not a show file", "the show file
// is cut short", "show file version N: this program reads version 1", or the first bad
// member named. Nothing is taken from a file that fails.
Show parse_show(std::string_view text);

// The same checks on a show built in memory (after a change through the routes).
void check_show(const Show& show);

const ShowUnit* find_unit(const Show& show, std::string_view id);
const Group* find_group(const Show& show, std::string_view name);

// "Out 7" or "In 2" for a device channel index.
std::string channel_label(int channel);

}  // namespace d73::rig
