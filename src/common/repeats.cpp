#include "common/repeats.hpp"

#include <algorithm>

namespace d73::log {

void RepeatFilter::_write_count(Seen& s, std::int64_t now_ms, std::vector<ConsoleLine>& out) {
    if (s.held == 0) return;
    out.push_back({s.line.level, s.line.message + " (repeated " + std::to_string(s.held) +
                                     (s.held == 1 ? " time)" : " times)")});
    s.held = 0;
    s.written_ms = now_ms;
}

std::vector<ConsoleLine> RepeatFilter::take(Level level, std::string_view message,
                                            std::int64_t now_ms) {
    std::vector<ConsoleLine> out;
    // Lines that stopped repeating give their count and are forgotten.
    std::erase_if(seen_, [&](Seen& s) {
        if (now_ms - s.last_ms <= FORGET_MS) return false;
        _write_count(s, now_ms, out);
        return true;
    });

    const auto it = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) {
        return s.line.level == level && s.line.message == message;
    });
    if (it != seen_.end()) {
        it->last_ms = now_ms;
        ++it->held;
        if (now_ms - it->written_ms >= SUMMARY_MS) _write_count(*it, now_ms, out);
        return out;
    }

    // A new line: what was held back comes first, so the counts stay before it.
    for (Seen& s : seen_) _write_count(s, now_ms, out);
    if (seen_.size() >= REMEMBERED) seen_.erase(seen_.begin());
    out.push_back({level, std::string(message)});
    seen_.push_back({out.back(), now_ms, now_ms, 0});
    return out;
}

}  // namespace d73::log
