#pragma once
// A row of the history: one parameter changed, or one thing that happened to a unit or the
// program. Made from the units' events. Pure.

#include <cstdint>
#include <string>
#include <vector>

#include "session/frame_changes.hpp"
#include "session/unit_event.hpp"

namespace d73::history {

struct Row {
    std::int64_t id = 0;       // given by the store
    std::int64_t time_ms = 0;  // since the epoch, UTC
    std::string unit;
    std::string source;  // source_name
    std::string detail;  // the tab, the OSC sender, the file
    std::string kind;    // kind_name
    std::string path;    // "in/1/gain"; for lamps "out/3/limiter"
    std::string what;    // "Input 1 (Vox): Gain"
    std::string from;    // JSON text of the value before; empty when none
    std::string to;
    std::string units;  // "dB", "Hz", "ms" or none
};

// A change event gives a row per parameter it changed (none when it changed nothing the
// image holds, one naming the command otherwise); every other event one row.
std::vector<Row> rows_of(const UnitEvent& event);
// The same, reading a run of events' changes through one reader.
std::vector<Row> rows_of(const UnitEvent& event, ChangeReader& reader);

// "2027-01-05T01:02:03.456Z"
std::string utc_text(std::int64_t time_ms);

}  // namespace d73::history
