#pragma once
// One logging facility with two levels. Bare-server mode prints
// "YYYY-MM-DD HH:MM:SS,mmm  LEVEL  message"; desktop mode (the default)
// drops information lines and prints warnings as "WARNING: message".
// Every line goes to standard error; what a console there gets is set with set_console.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace d73::log {

enum class Level { info, warning };
enum class Format { bare_server, desktop };

void set_format(Format format);

// Tests capture lines here; an empty function restores standard error. A sink receives
// every line of both levels, whatever the format, unformatted; it is called under the
// facility's lock (one line at a time) and must not log itself.
using Sink = std::function<void(Level, std::string_view message)>;
void set_sink(Sink sink);

// Called under the facility's lock before each line reaches standard error (not a sink),
// so that a terminal's transient line can be wiped first; empty to stop. Must not log.
void set_before_line(std::function<void()> hook);

// What standard error gets beyond the format. A terminal leaves out the frame traffic
// unless asked and collapses a repeating line into one and a count (see RepeatFilter);
// a file or a pipe gets every line as it comes.
struct Console {
    bool frames = true;                // write frame lines (see frame)
    bool desktop_information = false;  // desktop mode writes information lines too, "INFO: message"
    bool collapse = false;             // a repeating line once, then its count
};
void set_console(const Console& console);

// The unit a thread works for: while tags are shown (a program of several units), each of
// its lines starts with the tag's text and ": ". A scope sets it for the current thread and
// puts back the one before; threads a scope starts take it along with current_tag().
using Tag = std::function<std::string()>;
class TagScope {
  public:
    explicit TagScope(Tag tag);
    ~TagScope();
    TagScope(const TagScope&) = delete;
    TagScope& operator=(const TagScope&) = delete;

  private:
    Tag previous_;
};
Tag current_tag();
void set_tags_shown(bool shown);

void info(std::string_view message);
void warning(std::string_view message);
// An information line that shows the bytes on the wire ("SENT  {hex}", "RECV  {hex}").
void frame(std::string_view message);
// False when a frame line would be dropped (a terminal, desktop mode), so a caller need not
// spell out the bytes.
bool frames_kept();

// The timestamped line of bare-server mode, for a given local time in ms since the epoch.
std::string format_bare_line(std::int64_t epoch_ms, Level level, std::string_view message);

// "INFO" or "WARNING".
std::string_view level_name(Level level);

// A switch's state as the log lines write it: "True" or "False".
std::string_view switch_word(bool on);

// The line a format writes for a message at a given time (ms since the epoch, shown in
// local time); none where the format drops the level.
std::optional<std::string> format_line(Format format, std::int64_t epoch_ms, Level level,
                                       std::string_view message);

}  // namespace d73::log
