#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

// The handshake is paced by the unit's silence: 69 requests, each followed by a wait and
// a read that ends only after a quiet read timeout, so even a prompt unit keeps it busy
// for 24.5 s. Only the lower bound is checked; bench/session measures the overhead.
TEST(RealTiming, HandshakeKeepsItsPacing) {
    sim::Options options;
    options.immediate_broadcast = true;
    sim::SimServer sim(options);
    LogCapture logs;
    DSPConnection dsp(std::make_shared<UnitAddress>("127.0.0.1", sim.port()), Timing::real());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(dsp.connect());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took.count(), 24.5);
    EXPECT_EQ(received(sim).size(), 69u);
}

}  // namespace
}  // namespace d73::test
