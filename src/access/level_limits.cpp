/*
 * Checks a requested gain against the limit for its kind of channel and answers with the refusal
 * text or nothing.
 */
#include "access/level_limits.hpp"

#include <cmath>

#include "protocol/channel.hpp"
#include "protocol/rounding.hpp"

namespace d73::access {

std::optional<std::string> gain_refusal(const LevelLimits& limits, long long channel, double db) {
    // Comes before the limits so that NaN and infinities are refused even when no limit is set.
    if (!std::isfinite(db)) return "gain: not a number";
    const bool input = channel >= 0 && channel < INPUT_COUNT;
    const auto& limit = input ? limits.input_gain_max_db : limits.output_gain_max_db;
    if (!limit || db <= *limit) return std::nullopt;
    return std::string("an operator may set ") + (input ? "input" : "output") + " gains up to " +
           number_text(*limit) + " dB";
}

}  // namespace d73::access
