#pragma once
// What an OSC address under a unit does: which route of the JSON API carries it, the members
// the address itself gives, and where its value and its neighbours lie in the live preset.
// A message fills the rest of a command (the other bands of a gate, say) from the live
// preset, so it goes through the very route, and the very checks, the page's request does.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::osc {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using Route = ojson (*)(server::AppContext&, const json&);

struct Plan {
    Route route = nullptr;
    const char* api = "";         // the route's path: "/api/gain"; what the access rules name
    json fixed = json::object();  // what the address names: channel, band, output, input
    std::string group;            // JSON pointer of the command's values in the live preset
    // The command's other members, each from its key within the group.
    std::vector<std::pair<std::string, std::string>> members;
    std::string member;  // the one the message sets
    std::string value;   // JSON pointer of the value itself
    int route_bit = -1;  // out/N/route/I: the routing mask's bit I
};

// The plan of "in/1/eq/3/freq" (channels, bands and inputs counted from 1); none for an
// address no parameter has, with `error` saying why.
std::optional<Plan> plan_of(std::string_view path, std::string& error);

// A value of the live preset that was never read, or a live preset that is not there.
struct NotRead : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The request body for setting the plan's value to `value`: the other members as the live
// preset holds them. Throws NotRead when one of them is unknown.
json body_of(const Plan& plan, const ojson& live, const std::vector<std::string>& unread,
             const json& value);
// The value as the live preset holds it; throws NotRead.
ojson value_of(const Plan& plan, const ojson& live, const std::vector<std::string>& unread);

// Every path, with the parameter kinds of both channel kinds, for the documentation test.
std::vector<std::string> example_paths();

}  // namespace d73::osc
