#pragma once
// The unit list: the first unit (the settings file's unit_ip) and the further ones (its
// more_units), as the page lists them, adds and removes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73 {
class DSPConnection;
}

namespace d73::server {

inline constexpr const char* MORE_UNITS_KEY = "more_units";
inline constexpr const char* FIRST_UNIT_MESSAGE =
    "The first unit's address changes only in the unit address field";
// A show's unit off the network reaches a unit only by being bound to one.
inline constexpr const char* OFFLINE_ADDRESS_MESSAGE =
    "This unit is in the show only: bind it to a unit in the Rig view";
inline constexpr const char* UNLISTED_UNIT_MESSAGE = "This unit is not in the list";
inline constexpr const char* UNIT_NAME_KEY = "unit_name";  // the first unit's name
inline constexpr std::size_t UNIT_NAME_MAX = 40;
inline constexpr const char* BAD_NAME_MESSAGE = "A unit's name is one line of 1 to 40 characters";

// One unit as the list shows it: address, name, connected, state in the status line's words
// ("connected", "connecting", "not reachable", "not answering", "controlled elsewhere") and
// as /api/connection names it (phase), the working preset's name (preset), and whether a
// meter clips or a limiter acts, and the version of what this computer knows of it (known).
nlohmann::ordered_json unit_summary(const DSPConnection& dsp, const std::string& address,
                                    const std::string& name, bool first, std::uint64_t known);

// A unit's name as typed, without blanks around it; none when empty, too long or holding a
// control character.
std::optional<std::string> checked_unit_name(std::string_view text);

// The further units a settings record lists (valid, distinct addresses only, in canonical
// form, with their names), added to the registry without starting them.
void load_units(AppContext& ctx, const nlohmann::ordered_json& settings);
// Writes what the program runs now, the first unit's address and the further units, into
// the settings file through update_config, keeping every other member; false when the file
// cannot be written. The one way the routes save: a change saved after another never
// brings back what the other replaced.
bool save_settings(AppContext& ctx);

nlohmann::ordered_json api_units(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_units_add(AppContext& ctx, const nlohmann::json& body);
nlohmann::ordered_json api_units_remove(AppContext& ctx, const nlohmann::json& body);
// Names a unit: {"address", "name"}.
nlohmann::ordered_json api_units_name(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
