// Ramps: a level moves in steps of at most 6 dB, each a value the unit holds, ending on the
// plan's value.

#include <gtest/gtest.h>

#include <cmath>

#include "plan/ramp.hpp"
#include "protocol/encodings.hpp"

namespace d73::plan {
namespace {

TEST(Ramp, StepsNeverJumpMoreThanSixDecibels) {
    const struct {
        double from, to;
        std::size_t least_steps;
    } cases[] = {
        {0.0, -20.0, 4}, {-60.0, 0.0, 10}, {-40.0, 12.0, 9}, {-3.0, -6.0, 1},
        {-6.0, 0.0, 1},  {0.0, 0.0, 1},    {6.1, 0.0, 2},    {-80.0, -10.0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const auto steps = ramp_steps(c.from, c.to);
        ASSERT_GE(steps.size(), c.least_steps);
        EXPECT_EQ(steps.back(), c.to);
        // A level below the range stands at its end: the unit holds no lower.
        double before = gain_raw_to_db(gain_db_to_wire(c.from));
        for (const double v : steps) {
            EXPECT_LE(std::abs(v - before), RAMP_STEP_DB + 1e-9) << v;
            // Every step but the last is a value the unit holds as it is.
            if (&v != &steps.back()) {
                EXPECT_EQ(gain_raw_to_db(gain_db_to_wire(v)), v);
            }
            before = v;
        }
    }
    EXPECT_EQ(ramp_steps(std::nan(""), -3.0), std::vector<double>{-3.0});
}

TEST(Ramp, OnlyChannelGainsWithBothValuesKnownAreRamped) {
    UnitPlan plan;
    const auto change = [](const char* path, Shown from, double to) {
        Change c;
        c.path = path;
        c.from = std::move(from);
        c.to = to;
        return c;
    };
    plan.changes = {change("/inputs/1/gain", -20.0, 0.0), change("/outputs/7/gain", Shown(), 0.0),
                    change("/outputs/2/gain", 0.0, -12.0), change("/outputs/2/delay", 0.0, 5.0),
                    change("/outputs/2/matrix_db", 0.0, -30.0)};
    const auto gains = ramped_gains(plan);
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_EQ(gains[0].channel, 1);
    EXPECT_EQ(gains[1].channel, 4 + 2);
    EXPECT_EQ(gains[1].steps, (std::vector<double>{-6.0, -12.0}));
}

}  // namespace
}  // namespace d73::plan
