#pragma once
// One logging facility with two levels. Bare-server mode prints
// "YYYY-MM-DD HH:MM:SS,mmm  LEVEL  message"; desktop mode (the default)
// drops information lines and prints warnings as "WARNING: message".
// Every line goes to standard error.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace d73::log {

enum class Level { info, warning };
enum class Format { bare_server, desktop };

void set_format(Format format);

// Tests capture lines here; an empty function restores standard error.
using Sink = std::function<void(Level, std::string_view message)>;
void set_sink(Sink sink);

void info(std::string_view message);
void warning(std::string_view message);

// Lowercase hex pairs without separators, as frames are logged.
std::string hex(std::span<const std::uint8_t> bytes);

// The timestamped line of bare-server mode, for a given local time in ms since the epoch.
std::string format_bare_line(std::int64_t epoch_ms, Level level, std::string_view message);

}  // namespace d73::log
