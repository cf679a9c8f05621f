#pragma once
// How a console keeps a repeating line from scrolling everything else away: a line that
// comes again while it keeps coming is held back and counted, and the count is written as
// "{message} (repeated {n} times)" when a new line comes, when the line stops for a while,
// or once a minute while it goes on. A cycle of lines (a reconnect attempt and its failure)
// collapses the same way as one line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"

namespace d73::log {

struct ConsoleLine {
    Level level;
    std::string message;
    bool operator==(const ConsoleLine&) const = default;
};

class RepeatFilter {
  public:
    // A line not seen for this long is new again.
    static constexpr std::int64_t FORGET_MS = 10'000;
    // A line that keeps repeating has its count written at least this often.
    static constexpr std::int64_t SUMMARY_MS = 60'000;
    // Lines remembered at most; the oldest goes first.
    static constexpr std::size_t REMEMBERED = 32;

    // What to write, in order, for a line that comes at now_ms: nothing while it repeats;
    // otherwise the counts held back so far, then the line.
    std::vector<ConsoleLine> take(Level level, std::string_view message, std::int64_t now_ms);

  private:
    struct Seen {
        ConsoleLine line;
        std::int64_t last_ms;     // when it last came
        std::int64_t written_ms;  // when it or its count was last written
        long held;                // repeats since then
    };
    static void _write_count(Seen& s, std::int64_t now_ms, std::vector<ConsoleLine>& out);
    std::vector<Seen> seen_;
};

}  // namespace d73::log
