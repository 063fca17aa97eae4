#include "frame/text/edit_plan.h"

#include <random>

#include <gtest/gtest.h>

#include "tests/models/model_passes.h"
#include "tests/support/random_edits.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

std::pair<std::uint64_t, bool> by_the_rule(const EditList& list, Position position) {
  model::Bytes inserted;
  const bool dropped = model::apply_edit_list(list, position, '+', inserted);
  return {inserted.size(), dropped};
}

// Every position a counter can reach, 0 to past 32767, must get from the
// plan exactly what the rule gives, and a step must not hide a change.
TEST(EditPlan, AgreesWithTheRuleAtEveryPosition) {
  std::mt19937 engine(7);
  auto below = [&engine](std::size_t n) { return engine() % n; };
  for (int round = 0; round < 40; ++round) {
    const EditList list = test::random_edits(below, round < 30 ? 6 : max_edit_pairs);
    const EditPlan plan(list);
    // Idle from the first position of the last idle stretch, no later.
    ASSERT_TRUE(plan.idle_from() == 1 || !plan.idle(plan.idle_from() - 1));
    for (Position p = 0; p <= 32770; ++p) {
      const auto [inserts, dropped] = by_the_rule(list, p);
      const EditStep step = plan.at(p);
      ASSERT_EQ(step.inserts, inserts) << "round " << round << ", position " << p;
      ASSERT_EQ(step.dropped, dropped) << "round " << round << ", position " << p;
      ASSERT_EQ(plan.idle(p), inserts == 0 && !dropped) << "position " << p;
      if (p >= plan.idle_from()) {
        ASSERT_TRUE(plan.idle(p)) << "idle from " << plan.idle_from() << ", position " << p;
      }
      ASSERT_GT(step.end, p);
      // Within a step nothing changes: the next position, when inside it,
      // has no insertion, the same dropped state and the same end.
      if (step.end > p + 1) {
        const EditStep next = plan.at(p + 1);
        ASSERT_EQ(next.inserts, 0u) << "position " << p + 1;
        ASSERT_EQ(next.dropped, step.dropped) << "position " << p + 1;
        ASSERT_EQ(next.end, step.end) << "position " << p + 1;
      }
    }
  }
}

TEST(EditPlan, StepsCoverRunsOfLikeUnits) {
  const EditPlan plan(test::edits({{3, -2}, {8, 1}}));
  EXPECT_EQ(plan.at(1).end, 3);
  EXPECT_TRUE(plan.at(3).dropped);
  EXPECT_EQ(plan.at(3).end, 5);
  EXPECT_EQ(plan.at(5).end, 8);
  EXPECT_EQ(plan.at(8).inserts, 1u);
  EXPECT_EQ(plan.at(40000).inserts, 0u);
  EXPECT_FALSE(plan.at(40000).dropped);
}

} // namespace
} // namespace linewright
