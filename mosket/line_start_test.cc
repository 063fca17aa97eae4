#include "mosket/line_start.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::edits;

std::string edited(const LineStart& start, const std::string& line) {
  std::string out(start.size(line.size()), '?');
  start.edit(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
             reinterpret_cast<std::uint8_t*>(out.data()));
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

} // namespace
} // namespace linewright
