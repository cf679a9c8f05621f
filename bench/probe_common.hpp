// What the whole-process probes of bench/ share: their options, times and percentiles.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace d73::probe {

using Clock = std::chrono::steady_clock;

// "--name value" pairs from argv[first] on.
inline std::map<std::string, std::string> options(int argc, char** argv, int first) {
    std::map<std::string, std::string> out;
    for (int i = first; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
    return out;
}

inline std::string option(const std::map<std::string, std::string>& opts, const std::string& key,
                          const std::string& fallback) {
    const auto it = opts.find(key);
    return it == opts.end() ? fallback : it->second;
}

inline double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The nearest-rank value at p (0 to 1); 0 for no values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace d73::probe
