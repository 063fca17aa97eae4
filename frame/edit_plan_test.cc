#include "edit_plan.h"

#include <random>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

Number random_column(std::mt19937& random) {
  // Mostly small columns, sometimes any 16-bit value, so that bounds wrap.
  switch (random() % 4) {
  case 0:
    return static_cast<Number>(static_cast<int>(random() % 65536) - 32768);
  case 1:
    return static_cast<Number>(32767 - static_cast<int>(random() % 8));
  default:
    return static_cast<Number>(static_cast<int>(random() % 12) - 2);
  }
}

EditList random_edits(std::mt19937& random) {
  EditList list;
  const auto size = 1 + random() % 6;
  for (std::size_t i = 0; i < size; ++i) {
    const Number column = random_column(random);
    const Number count = random() % 5 == 0
                             ? random_column(random)
                             : static_cast<Number>(static_cast<int>(random() % 7) - 3);
    list.add({column, count});
  }
  return list;
}

std::pair<std::uint64_t, bool> by_the_rule(const EditList& list, Position position) {
  MemoryWriter writer;
  std::uint8_t buffer[64];
  ByteSink sink(writer, buffer);
  const bool dropped = apply_edit_list(list, position, '+', sink);
  sink.flush();
  return {writer.bytes().size(), dropped};
}

// Every position a counter can reach, 0 to past 32767, must get from the
// plan exactly what the rule gives, and a step must not hide a change.
TEST(EditPlan, AgreesWithTheRuleAtEveryPosition) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const EditList list = random_edits(random);
    const EditPlan plan(list);
    // Settled from the first position of the last quiet stretch, no later.
    ASSERT_TRUE(plan.settled_from() == 1 || !plan.quiet(plan.settled_from() - 1));
    for (Position p = 0; p <= 32770; ++p) {
      const auto [inserts, dropped] = by_the_rule(list, p);
      const EditStep step = plan.at(p);
      ASSERT_EQ(step.inserts, inserts) << "round " << round << ", position " << p;
      ASSERT_EQ(step.dropped, dropped) << "round " << round << ", position " << p;
      ASSERT_EQ(plan.quiet(p), inserts == 0 && !dropped) << "position " << p;
      if (p >= plan.settled_from()) {
        ASSERT_TRUE(plan.quiet(p)) << "settled from " << plan.settled_from() << ", position " << p;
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
  const EditPlan plan(testing::edits({{3, -2}, {8, 1}}));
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
