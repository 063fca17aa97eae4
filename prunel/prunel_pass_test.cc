/*
 * Checks the prunel pass against the case table and on a line of 70000 bytes.
 */
#include "prunel/prunel_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/case_table.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::expect_every_feed;

// Captures the numbers by value, as the function runs after this call has returned.
auto prunel_with(Number first, Number count) {
  return [first, count](ByteSource& in, ByteSink& out) { prunel_pass(in, out, first, count); };
}

TEST(PrunelPass, FollowsTheCaseTable) {
  for (const test::Case& c : test::read_cases("prunel")) {
    SCOPED_TRACE(c.name);
    expect_every_feed(c.inputs[0], c.result,
                      prunel_with(c.command.first_column, c.command.column_count));
  }
}

TEST(PrunelPass, PositionsPast32767MatchNoColumn) {
  std::string line;
  for (int i = 0; i < 70000; ++i)
    line += static_cast<char>('a' + i % 26);
  // A 16-bit count that wrapped would match columns 1 to 5 again from byte 65537 and copy five
  // more.
  expect_every_feed(line + "\r\n", line.substr(0, 5) + "\r\n", prunel_with(1, 5),
                    test::long_input_feeds);
}

} // namespace
} // namespace linewright
