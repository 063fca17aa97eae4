#include "mosket/line_start.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::edits;

std::string edited(const LineStart& start, const std::string& line) {
  std::string out(start.room(line.size()), '?');
  start.edit(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
             reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(start.size(line.size()));
  return out;
}

TEST(LineStart, EditsTheFirstColumnsAtOnce) {
  // Blanks in front of columns 1, 2 and 5, column 3 and 4 dropped.
  const LineStart start(EditPlan(edits({{1, 1}, {2, 1}, {3, -2}, {5, 2}, {6, -1}})));
  ASSERT_TRUE(start.usable());
  EXPECT_EQ(start.columns(), 6u);
  EXPECT_EQ(edited(start, "abcdef"), " a b  e");
  // A shorter line: only its own columns, no insertion for the next one.
  EXPECT_EQ(edited(start, "abcd"), " a b");
  EXPECT_EQ(edited(start, ""), "");
}

TEST(LineStart, LeavesAFewStepsAndFarColumnsToThePass) {
  EXPECT_FALSE(LineStart(EditPlan(edits({{3, 2}}))).usable());
  EXPECT_FALSE(LineStart(EditPlan(edits({{1, 1}, {2, 1}, {3, 1}, {3000, 1}}))).usable());
  EXPECT_FALSE(LineStart(EditPlan(edits({{1, 30000}, {2, 1}, {3, 1}, {4, 1}}))).usable());
}

TEST(LineStart, ShufflesAsItLooksUp) {
  // Random plans and lines of every length up to the plan's columns: the
  // shuffles (where the processor has them) give the lookups' bytes.
  std::mt19937 engine(21);
  const auto below = [&](std::size_t n) { return engine() % n; };
  for (int round = 0; round < 2000; ++round) {
    // Pairs over the first 40 to 120 columns, so that the bytes of 16 of
    // the edit's span up to 16, up to 32, or more.
    EditList list;
    const std::size_t reach = 40 + below(80);
    for (std::size_t pairs = 4 + below(max_edit_pairs - 4); pairs != 0; --pairs)
      list.add({static_cast<Number>(1 + below(reach)),
                static_cast<Number>(static_cast<int>(below(9)) - 4)});
    const EditPlan plan(list);
    const LineStart shuffling(plan);
    const LineStart looking_up(plan, false);
    if (!shuffling.usable())
      continue;
    std::string line(shuffling.columns(), ' ');
    for (char& c : line)
      c = static_cast<char>('a' + below(26));
    const std::size_t n = below(line.size() + 1);
    ASSERT_EQ(edited(shuffling, line.substr(0, n)), edited(looking_up, line.substr(0, n)))
        << "round " << round << ", " << n << " columns";
  }
}

} // namespace
} // namespace linewright
