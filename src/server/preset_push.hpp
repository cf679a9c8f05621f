#pragma once
// Sending a whole preset's settings to the unit, command by command.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "prs/preset.hpp"
#include "prs/unread.hpp"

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

// Sends a preset with the push's pacing, links last. Every value goes as the reader shows
// it (dB, Hz, ms); names outside their tables go as 0. Answers ok true, pushed and an empty
// skipped list; ok false "{unit} is not connected: nothing was sent"; or, at the first
// command that could not be sent or built, ok false with part_way_text and the counters
// reached. `unit` is the unit's label, "Unit 1 (10.0.1.101)".
// A file's push sends the mix levels of routed inputs only; a restore sends every level, so
// the unit ends holding the whole backup.
// A value the preset holds but never read from a unit (a partial backup's) is not sent:
// its command is left out and its place listed under "skipped"; the links of a block go
// only when every mask of the block was read, since each mask changes the others' groups.
// `on_sent` is told the count of commands sent so far after each one.
enum class MixLevels { routed, all };
using SentCount = std::function<void(long long sent)>;
nlohmann::ordered_json push_preset(DSPConnection& dsp, const Preset& preset,
                                   const RoutePacing& pacing, const std::string& unit,
                                   MixLevels levels = MixLevels::routed, const Unread& unread = {},
                                   const SentCount& on_sent = {});

// What a push stopped part-way tells: which unit holds it, the failure, the channels that
// went in full (in the push's order, In 1-4 then Out 1-8) and what did not go.
std::string part_way_text(const std::string& unit, const std::string& failure, int channels_done);

}  // namespace d73::server
