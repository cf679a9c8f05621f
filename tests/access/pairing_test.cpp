/*
 * Checks the pairing code's life: issued for a role, used up by one device, replaced, expired or
 * ended by wrong guesses. Each call is given the time as an argument, so the tests step through
 * minutes without waiting and can hit a limit to the second.
 */
#include <gtest/gtest.h>

#include "access/pairing.hpp"

namespace d73::access {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// An arbitrary start; only the distances from it matter.
const Clock::time_point T0{};

TEST(Pairing, ACodeHoldsTwoMinutesForOneDevice) {
    Pairing p;
    ASSERT_TRUE(p.issue("123456", Role::operator_, T0));
    EXPECT_EQ(p.active(T0 + seconds(119))->code, "123456");
    // The end is exclusive: the code holds at 119 s and is gone at 120 s. An expired code is
    // answered like a wrong one, so the caller does not learn that it was once right.
    EXPECT_FALSE(p.active(T0 + seconds(120)));
    EXPECT_EQ(p.attempt("123456", T0 + seconds(120)).outcome, PairOutcome::wrong);

    ASSERT_TRUE(p.issue("654321", Role::operator_, T0));
    const auto first = p.attempt("654321", T0 + seconds(10));
    EXPECT_EQ(first.outcome, PairOutcome::paired);
    EXPECT_EQ(first.role, Role::operator_);
    // Success uses the code up, though it had 109 s left.
    EXPECT_EQ(p.attempt("654321", T0 + seconds(11)).outcome, PairOutcome::wrong);
    EXPECT_FALSE(p.active(T0 + seconds(11)));
}

TEST(Pairing, ANewCodeReplacesTheLast) {
    Pairing p;
    p.issue("111111", Role::viewer, T0);
    p.issue("222222", Role::administrator, T0 + seconds(5));
    EXPECT_EQ(p.attempt("111111", T0 + seconds(6)).outcome, PairOutcome::wrong);
    const auto second = p.attempt("222222", T0 + seconds(6));
    EXPECT_EQ(second.outcome, PairOutcome::paired);
    EXPECT_EQ(second.role, Role::administrator);
}

TEST(Pairing, FiveWrongCodesLockPairingFiveMinutesAndEndTheCode) {
    Pairing p;
    p.issue("123456", Role::viewer, T0);
    // The first four wrong codes report no block; the fifth one sets it, yet its own outcome is
    // still wrong and not locked_out.
    for (int i = 1; i < MAX_WRONG; ++i) {
        const auto a = p.attempt("000000", T0 + seconds(i));
        EXPECT_EQ(a.outcome, PairOutcome::wrong);
        EXPECT_FALSE(a.blocked_until);
    }
    const auto fifth = p.attempt("000000", T0 + seconds(5));
    EXPECT_EQ(fifth.outcome, PairOutcome::wrong);
    ASSERT_TRUE(fifth.blocked_until);
    EXPECT_EQ(*fifth.blocked_until, T0 + seconds(5) + LOCK_OUT);
    // Even the right code is not taken, nor a new one made, until the time is up.
    EXPECT_EQ(p.attempt("123456", T0 + seconds(6)).outcome, PairOutcome::locked_out);
    EXPECT_FALSE(p.issue("999999", Role::viewer, T0 + seconds(6)));
    EXPECT_FALSE(p.active(T0 + seconds(6)));
    // 305 s after T0, the very moment the block ends, and a new code can already be issued and
    // used.
    const auto after = T0 + seconds(5) + minutes(5);
    EXPECT_FALSE(p.blocked_until(after));
    ASSERT_TRUE(p.issue("999999", Role::viewer, after));
    EXPECT_EQ(p.attempt("999999", after).outcome, PairOutcome::paired);
}

// Four wrong, one right, four wrong: if the count were not cleared, the first wrong code of the
// second round would be the fifth and would block.
TEST(Pairing, ARightCodeClearsTheWrongOnesBeforeIt) {
    Pairing p;
    p.issue("123456", Role::viewer, T0);
    for (int i = 0; i < MAX_WRONG - 1; ++i) p.attempt("000000", T0);
    EXPECT_EQ(p.attempt("123456", T0).outcome, PairOutcome::paired);
    p.issue("654321", Role::viewer, T0);
    for (int i = 0; i < MAX_WRONG - 1; ++i)
        EXPECT_FALSE(p.attempt("000000", T0).blocked_until) << i;
}

TEST(Pairing, OnlyTheWholeCodeMatches) {
    for (const char* guess : {"", "12345", "1234567", "123456 ", "023456"}) {
        SCOPED_TRACE(guess);
        // A fresh object for each guess, so wrong ones do not add up from case to case.
        Pairing p;
        p.issue("123456", Role::viewer, T0);
        EXPECT_EQ(p.attempt(guess, T0).outcome, PairOutcome::wrong);
    }
}

}  // namespace
}  // namespace d73::access
