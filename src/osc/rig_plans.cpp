/*
 * Maps the addresses that act on the whole rig or on a group to a route with a partly filled body,
 * completes that body from the message's value, and reduces the route's answer to plain counts.
 * rig_plan_of comes first, since rig_body works from its plan; rig_counts needs only the answer.
 */
#include "osc/rig_plans.hpp"

#include <charconv>

#include "server/rig_routes.hpp"

namespace d73::osc {
namespace {

constexpr std::string_view GROUP = "group/";

// The name of the group `text` names: a group's own name first, then its number.
std::string _group_name(server::AppContext& ctx, const std::string& text) {
    // The list is fetched anew on each call, so a number follows the present order: "2" is the
    // second group, unless a group is itself called "2". Text that matches neither goes on
    // unchanged as the name.
    const ojson groups = server::api_groups(ctx, json::object())["groups"];
    for (const auto& g : groups)
        if (g["name"] == text) return text;
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && n >= 1 && n <= groups.size())
        return groups[n - 1]["name"].get<std::string>();
    return text;
}

// Strings and numbers such as 2 or 0.5 are refused, not rounded to a switch.
bool _switch(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number() && (value.get<double>() == 0.0 || value.get<double>() == 1.0))
        return value.get<double>() == 1.0;
    throw RigValueRefused("1 or 0, true or false");
}

}  // namespace

std::optional<RigPlan> rig_plan_of(server::AppContext& ctx, std::string_view what) {
    if (what == "rig/mute_all")
        return RigPlan{server::api_mute_all, "/api/mute_all", json::object(), "mute", true, true};
    // The empty member marks a command whose fixed body is already complete; rig_body then uses
    // the value only as a go-ahead.
    if (what == "rig/unmute_last")
        return RigPlan{server::api_mute_all, "/api/mute_all", {{"undo", true}}, "", false, true};
    if (!what.starts_with(GROUP)) return std::nullopt;
    // The last slash ends the name, so a name may hold slashes itself: "group/Main/L/trim" is trim
    // on "Main/L". "group/trim" has no name part and gives no plan.
    const auto slash = what.rfind('/');
    if (slash < GROUP.size()) return std::nullopt;
    const std::string_view action = what.substr(slash + 1);
    const json fixed = {
        {"name", _group_name(ctx, std::string(what.substr(GROUP.size(), slash - GROUP.size())))}};
    if (action == "trim")
        return RigPlan{server::api_groups_trim, "/api/groups/trim", fixed, "db", false, false};
    if (action == "mute")
        return RigPlan{server::api_groups_mute, "/api/groups/mute", fixed, "muted", false, true};
    if (action == "polarity")
        return RigPlan{
            server::api_groups_polarity, "/api/groups/polarity", fixed, "inverted", false, true};
    return std::nullopt;
}

json rig_body(const RigPlan& plan, const std::optional<json>& value) {
    json body = plan.fixed;
    if (plan.member.empty()) {
        // A button sends 1 as it is pressed; anything else is no undo.
        if (value && !_switch(*value)) throw RigValueRefused("no value, or 1");
        return body;
    }
    if (!value) {
        if (plan.needs_value) throw RigValueRefused("1 or 0: mute or unmute all");
        return body;  // the route says what it lacks
    }
    // Values that are no switch, such as a trim in dB, pass through unchecked here.
    body[plan.member] = plan.is_switch ? json(_switch(*value)) : *value;
    return body;
}

// Counts follow the order of the answer's keys, without their names. An array gives its length, so
// a list of three and then a 0 become 3, 0; other types are dropped.
std::vector<Value> rig_counts(const ojson& answer) {
    std::vector<Value> counts;
    for (const auto& [key, v] : answer.items()) {
        if (key == "ok" || key == "undo") continue;
        if (v.is_number_integer() || v.is_number_unsigned())
            counts.emplace_back(v.get<std::int64_t>());
        else if (v.is_array())
            counts.emplace_back(static_cast<std::int64_t>(v.size()));
    }
    return counts;
}

}  // namespace d73::osc
