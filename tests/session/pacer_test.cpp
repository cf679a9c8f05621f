/*
 * Checks that FramePacer keeps its gap between writes made from several threads, and that a turn
 * which is refused or throws does not block the next one. Each call to run passes two callables: a
 * check that grants or refuses the turn, and the write itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "session/pacer.hpp"

namespace d73::test {
namespace {

using Clock = FramePacer::Clock;
constexpr Seconds GAP{0.03};

TEST(FramePacer, WritesFromManyThreadsKeepTheGap) {
    FramePacer pacer(GAP);
    std::mutex m;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;  // start, end of each write
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            for (int k = 0; k < 6; ++k) {
                pacer.run([] { return true; },
                          [&] {
                              const auto start = Clock::now();
                              // The vector has its own mutex, so writes that wrongly overlapped
                              // would fail the gap check below and not corrupt the record.
                              std::lock_guard lock(m);
                              spans.emplace_back(start, Clock::now());
                              return true;
                          });
            }
        });
    }
    // Destroying a jthread joins it, so all 4 * 6 = 24 spans are in place before they are read.
    writers.clear();
    ASSERT_EQ(spans.size(), 24u);
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k)
        EXPECT_GE(spans[k].first - spans[k - 1].second, GAP) << "write " << k;
}

TEST(FramePacer, ARefusedTurnWritesNothingAndPassesTheTurnOn) {
    FramePacer pacer(GAP);
    int writes = 0;
    auto write = [&] { return ++writes, true; };
    EXPECT_FALSE(pacer.run([] { return false; }, write));
    EXPECT_EQ(writes, 0);
    EXPECT_THROW(
        pacer.run([] { return true; }, []() -> bool { throw std::runtime_error("socket gone"); }),
        std::runtime_error);
    EXPECT_TRUE(pacer.run([] { return true; }, write));
    EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace d73::test
