#pragma once
// Sending a whole preset file's settings to the unit, command by command.

#include <nlohmann/json.hpp>

namespace d73 {
class DSPConnection;
}

namespace d73::server {

struct RoutePacing;

// How many commands of each kind a push has sent, in the order of the push result.
struct PushCounters {
    long long names = 0, gain = 0, delay = 0, mute = 0, phase = 0, matrix = 0, eq = 0, gate = 0,
              comp = 0, xover = 0, limiter = 0, mtxlvl = 0, link = 0;
};
nlohmann::ordered_json to_json(const PushCounters& counters);

// Sends a PresetRecord with the push's pacing, links last. Answers ok true, pushed and an
// empty skipped list; ok false "not connected to the unit" with nothing sent; or, at the
// first command that could not be sent or built, ok false "push failed part-way: {error}"
// with the counters reached.
nlohmann::ordered_json push_preset(DSPConnection& dsp, const nlohmann::ordered_json& record,
                                   const RoutePacing& pacing);

}  // namespace d73::server
