// What the whole-process probes of bench/ share: their options, times, percentiles and the
// timing of gains from request to frame.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "sim/sim_server.hpp"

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

// One gain of `db` to channel 1 through `client`: when its request started, or none when
// it failed.
inline std::optional<Clock::time_point> post_gain(httplib::Client& client, int db) {
    const auto start = Clock::now();
    auto res = client.Post("/api/gain", "{\"channel\": 1, \"db\": " + std::to_string(db) + "}",
                           "application/json");
    if (!res || res->status != 200 || res->body != "{\"ok\":true}") return std::nullopt;
    return start;
}

// Sends `gains` gains, 60 ms apart, each with `post(db)` (which gives its request's start or
// none), and prints after `heading` the time from each start until `unit` has the gain's
// frame: median, 99th percentile and maximum.
template <typename Post>
void time_gains(sim::SimServer& unit, int gains, const std::string& heading, Post&& post) {
    using namespace std::chrono_literals;
    std::vector<double> waits;
    int failed = 0;
    for (int i = 0; i < gains; ++i) {
        unit.clear_frames();
        const std::optional<Clock::time_point> start = post(-(i % 60));
        bool seen = false;
        const auto until = Clock::now() + 2s;
        while (start && !seen && Clock::now() < until) {
            for (const auto& f : unit.frames())
                if (f.bytes.size() > 6 && f.bytes[5] == 0x34 && f.bytes[6] == 1) {
                    waits.push_back(ms(f.at - *start));
                    seen = true;
                    break;
                }
            if (!seen) std::this_thread::sleep_for(200us);
        }
        if (!seen) ++failed;
        std::this_thread::sleep_for(60ms);
    }
    std::printf("%s median %.2f ms, p99 %.2f ms, max %.2f ms over %zu gains, %d failed\n",
                heading.c_str(), percentile(waits, 0.5), percentile(waits, 0.99),
                percentile(waits, 1.0), waits.size(), failed);
    std::fflush(stdout);
}

}  // namespace d73::probe
