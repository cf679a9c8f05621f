#pragma once
// One event of a unit: a change the program made to it, with who asked for it, or something
// the unit did (connected, lost, silent, lamps). Typed; made into rows or messages only by
// whoever takes it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/frame.hpp"
#include "session/state_image.hpp"

namespace d73 {

// Who asked for a change.
enum class Source {
    api,      // a client of the JSON API that says nothing of itself
    page,     // the page; detail: its tab
    undo,     // the page's undo or redo; detail: its tab
    osc,      // detail: the sender, "127.0.0.1:50210"
    push,     // a preset file sent whole; detail: the file
    restore,  // a backup sent back; detail: the backup
    resend,   // the last frames behind listed differences sent again
    scene,    // a scene's recall; detail: the scene
    plan,     // another plan of many values; detail: its id
    program,  // the program itself: start, stop, its own reads
    unit,     // the unit's own doing: connection, lamps
};
std::string_view source_name(Source source);
std::optional<Source> source_named(std::string_view name);

struct ChangeSource {
    Source source = Source::api;
    std::string detail;
};

// The source of the changes this thread makes while a scope lives; innermost wins. A
// request thread sets it once, and every frame the route sends carries it.
class SourceScope {
  public:
    explicit SourceScope(ChangeSource source);
    ~SourceScope();
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

  private:
    std::optional<ChangeSource> outer_;
};
// The innermost scope's source of this thread; api when none is open.
ChangeSource current_source();

enum class EventKind {
    change,         // a control frame went out; frame and before hold it
    connected,      // a handshake ran to its end
    lost,           // the connection ended
    not_answering,  // the unit took the connection but said nothing
    unread,         // after a handshake some values were not read; detail: their blocks
    limiter_on,     // channel: the output, 0-7
    limiter_off,
    generator_on,  // detail: the source's name
    generator_off,
    program_start,
    program_stop,
};
std::string_view kind_name(EventKind kind);
std::optional<EventKind> kind_named(std::string_view name);

struct UnitEvent {
    std::chrono::system_clock::time_point time;
    std::string unit;  // the unit's address; empty for the program's own events
    EventKind kind = EventKind::change;
    ChangeSource source;
    Bytes frame;                               // change: the frame as sent
    std::shared_ptr<const StateImage> before;  // change: the image it was applied to
    int channel = -1;                          // lamps: the output
    std::string detail;
};

}  // namespace d73
