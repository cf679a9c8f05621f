/*
 * Pins down the rounding helpers on doubles where a simpler method would go wrong: ties, values
 * just beside a tie, NaN, infinities and magnitudes beyond a 64-bit integer. The tests are
 * independent, share just the three constants below, and treat ProtocolError as the one accepted
 * refusal.
 */
#include "protocol/rounding.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/frame.hpp"

namespace d73 {
namespace {

using ::testing::HasSubstr;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double TWO_63 = 9223372036854775808.0;

TEST(Rounding, TiesGoToEven) {
    const struct {
        double x, whole;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {0.49999999999999994, 0}, {7.2, 7}};
    // 0.49999999999999994 guards against adding 0.5 and taking the floor: that sum rounds up to
    // 1.0 in a double and would give 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(round_half_even(c.x), c.whole);
        EXPECT_EQ(checked_round(c.x), static_cast<long long>(c.whole));
    }
}

TEST(Rounding, DecimalsOnTheExactBinaryValue) {
    const struct {
        double x;
        int decimals;
        double expected;
    } cases[] = {
        {0.125, 2, 0.12},  // exact tie: even
        {0.375, 2, 0.38},  // exact tie: even
        {2.675, 2, 2.67},  // stored just below the half
        {1.005, 2, 1.0},   // stored just below the half
        {0.05, 1, 0.1},    // stored just above the half
        {0.25, 1, 0.2},    // exact tie
        {-0.25, 1, -0.2}, {17.333333333333332, 3, 17.333}, {-19.9, 1, -19.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(round_to(c.x, c.decimals), c.expected);
    }
    // Scaling this value by ten would overflow to infinity, so it has to come back unchanged.
    EXPECT_EQ(round_to(1.7976931348623157e308, 1), 1.7976931348623157e308);
    EXPECT_TRUE(std::isnan(round_to(NaN, 1)));
}

TEST(Rounding, RefusesWhatNoIntegerHolds) {
    // 2^63 is one above the largest long long, while -2^63, checked below, is exactly the
    // smallest.
    for (double bad : {NaN, INF, -INF, TWO_63, 1e300, -1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(checked_round(bad), ProtocolError);
        EXPECT_THROW(whole_part(bad), ProtocolError);
    }
    EXPECT_EQ(checked_round(-TWO_63), std::numeric_limits<long long>::min());
    // Truncation goes toward zero; a floor would give -3.
    EXPECT_EQ(whole_part(-2.7), -2);
    EXPECT_EQ(whole_part(2.7), 2);
    try {
        checked_round(NaN, "gain dB");
        ADD_FAILURE() << "no error";
    } catch (const ProtocolError& e) {
        EXPECT_THAT(e.what(), HasSubstr("gain dB"));
        EXPECT_THAT(e.what(), HasSubstr("nan"));
    }
}

TEST(Rounding, ClampedRoundNeverOverflows) {
    // The limits must apply before the conversion, since casting 1e300 to an integer is undefined.
    EXPECT_EQ(clamped_round(1e300, 0, 255), 255);
    EXPECT_EQ(clamped_round(-1e300, 0, 255), 0);
    EXPECT_EQ(clamped_round(INF, 0, 255), 255);
    EXPECT_EQ(clamped_round(254.5, 0, 255), 254);
    EXPECT_THROW(clamped_round(NaN, 0, 255), ProtocolError);
    EXPECT_THROW(require_finite(-INF), ProtocolError);
}

TEST(Rounding, Low16KeepsTwosComplement) {
    // -30 + 65536 = 65506 = 0xFFE2; likewise 67200 - 65536 = 1664.
    EXPECT_EQ(low16(-30), 0xFFE2);
    EXPECT_EQ(low16(-1), 0xFFFF);
    EXPECT_EQ(low16(67200), 1664);
    EXPECT_EQ(low16(65535), 0xFFFF);
    EXPECT_EQ(low16(std::numeric_limits<long long>::min()), 0);
}

}  // namespace
}  // namespace d73
