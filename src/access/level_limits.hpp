#pragma once
// How far an operator may raise a gain: set by an administrator, per kind of channel.

#include <optional>
#include <string>

namespace d73::access {

struct LevelLimits {
    // The highest gain an operator may set; none: whatever the unit takes.
    std::optional<double> input_gain_max_db = 0.0;
    std::optional<double> output_gain_max_db = 0.0;
};

// Why an operator's gain of `db` on a device channel (inputs 0-3, outputs 4-11) is
// refused, or none when it is within the limits.
std::optional<std::string> gain_refusal(const LevelLimits& limits, long long channel, double db);

}  // namespace d73::access
