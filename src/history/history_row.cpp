#include "history/history_row.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "protocol/command_codes.hpp"
#include "prs/difference_json.hpp"
#include "session/frame_changes.hpp"
#include "session/frame_effect.hpp"

namespace d73::history {
namespace {

using cmd::COMMAND_AT;
using cmd::DATA_AT;

// What the image does not hold, said in words from the frame itself.
std::string _command_text(ByteView frame) {
    if (frame.size() <= COMMAND_AT) return "command";
    const auto first = [&]() -> int { return frame.size() > DATA_AT ? frame[DATA_AT] : -1; };
    switch (frame[COMMAND_AT]) {
        case cmd::RECALL:
            return "Recall preset " + std::to_string(first());
        case cmd::STORE:
            return "Store preset " + std::to_string(first());
        case cmd::PRESET_NAME:
            return "Preset name";
        case cmd::IO_MODE:
            return "Input/output mode";
        case cmd::EQ_BYPASS:
            return "EQ bypass of channel " + std::to_string(first());
        default:
            return "Command " + std::to_string(frame[COMMAND_AT]);
    }
}

Row _base(const UnitEvent& event) {
    Row row;
    row.time_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(event.time.time_since_epoch())
            .count();
    row.unit = event.unit;
    row.source = source_name(event.source.source);
    row.detail = event.source.detail;
    row.kind = kind_name(event.kind);
    return row;
}

}  // namespace

std::vector<Row> rows_of(const UnitEvent& event) {
    ChangeReader reader;
    return rows_of(event, reader);
}

std::vector<Row> rows_of(const UnitEvent& event, ChangeReader& reader) {
    Row base = _base(event);
    switch (event.kind) {
        case EventKind::change: {
            if (!event.before) return {};
            std::vector<Row> rows;
            for (auto& change : reader.read(*event.before, event.frame)) {
                Row row = base;
                row.path = std::move(change.path);
                row.what = std::move(change.what);
                row.from = shown_json(change.from).dump();
                row.to = shown_json(change.to).dump();
                row.units = std::move(change.unit);
                rows.push_back(std::move(row));
            }
            // A frame the image does not hold still changed the unit; one that set what the
            // image already held changed nothing.
            if (rows.empty()) {
                if (StateImage probe = *event.before; !apply_frame(probe, event.frame)) {
                    base.what = _command_text(event.frame);
                    rows.push_back(std::move(base));
                }
            }
            return rows;
        }
        case EventKind::limiter_on:
        case EventKind::limiter_off:
            base.path = "out/" + std::to_string(event.channel + 1) + "/limiter";
            base.what = "Output " + std::to_string(event.channel + 1) + ": limiter lamp " +
                        (event.kind == EventKind::limiter_on ? "on" : "off");
            return {base};
        case EventKind::generator_on:
        case EventKind::generator_off:
            base.path = "generator";
            base.what = "Generator: " + event.detail;
            return {base};
        case EventKind::connected:
            base.what = "Connected";
            return {base};
        case EventKind::lost:
            base.what = "Connection lost";
            return {base};
        case EventKind::not_answering:
            base.what = "Not answering: " + event.detail;
            return {base};
        case EventKind::unread:
            base.what = "Values not read: " + event.detail;
            return {base};
        default:
            base.what = event.detail;
            return {base};
    }
}

std::string utc_text(std::int64_t time_ms) {
    std::int64_t seconds = time_ms / 1000;
    std::int64_t ms = time_ms % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

}  // namespace d73::history
