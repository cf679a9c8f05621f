// The book of plans: each applied at most once, a stale one refused for good, the last
// twenty applied listed latest first.

#include <gtest/gtest.h>

#include "plan/plan_book.hpp"

namespace d73::plan {
namespace {

TEST(PlanBook, APlanIsAppliedAtMostOnce) {
    PlanBook book;
    const auto plan = book.add("file a.prs", {});
    // An empty optional is the go-ahead and a text is the reason for refusal. The successful call
    // also marks the plan as under way, which is why the same call is refused next.
    EXPECT_EQ(book.begin_apply(plan->id), std::nullopt);
    EXPECT_EQ(book.begin_apply(plan->id), "the plan is being applied");
    book.finish_apply(plan->id, {});
    EXPECT_EQ(book.begin_apply(plan->id), "the plan was applied already");
    EXPECT_EQ(book.find(plan->id)->state, PlanState::applied);
    EXPECT_EQ(book.begin_apply("nothing"), "no such plan: nothing");

    const auto stale = book.add("file b.prs", {});
    ASSERT_EQ(book.begin_apply(stale->id), std::nullopt);
    // The plan is already under way when it is found stale. Refusing it is final: a later
    // begin_apply does not start it again.
    book.refuse_stale(stale->id);
    EXPECT_EQ(book.begin_apply(stale->id), "the plan is stale: make it again");
    EXPECT_NE(stale->id, plan->id);
}

TEST(PlanBook, TheLastTwentyAppliedAreListedLatestFirst) {
    PlanBook book;
    std::vector<std::string> ids;
    for (int k = 0; k < 25; ++k) {
        const auto p = book.add("file " + std::to_string(k), {});
        ASSERT_EQ(book.begin_apply(p->id), std::nullopt);
        book.finish_apply(p->id, {});
        ids.push_back(p->id);
    }
    const auto list = book.applied();
    ASSERT_EQ(list.size(), PlanBook::KEPT_APPLIED);
    EXPECT_EQ(list.front()->id, ids.back());
    // Twenty-five are applied, "file 0" to "file 24". Latest first, the twenty kept run from 24
    // down to 5.
    EXPECT_EQ(list.back()->source, "file 5");
    // A plan pushed off the list is gone from the book as well, so its id finds a null pointer.
    EXPECT_EQ(book.find(ids.front()), nullptr);
}

TEST(PlanBook, APlanUnderWayIsNeverDroppedForNewOnes) {
    PlanBook book;
    const auto first = book.add("first", {});
    ASSERT_EQ(book.begin_apply(first->id), std::nullopt);
    // More plans are added than the book keeps unapplied. The first must survive that, or
    // finish_apply would have nothing to record.
    for (std::size_t k = 0; k < PlanBook::KEPT_MADE + 5; ++k) book.add("more", {});
    book.finish_apply(first->id, {});
    EXPECT_EQ(book.applied().size(), 1u);
}

}  // namespace
}  // namespace d73::plan
