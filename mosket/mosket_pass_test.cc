/*
 * Checks the mosket pass against the case table and on a line of 70000 bytes.
 */
#include "mosket/mosket_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/case_table.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::edits;
using test::expect_every_feed;

// Copies the list and builds a new plan at each run, so runs share no state.
auto mosket_with(const EditList& list) {
  return [list](ByteSource& in, ByteSink& out) { mosket_pass(in, out, EditPlan(list)); };
}

TEST(MosketPass, FollowsTheCaseTable) {
  for (const test::Case& c : test::read_cases("mosket")) {
    SCOPED_TRACE(c.name);
    expect_every_feed(c.inputs[0], c.result, mosket_with(c.command.edits));
  }
}

TEST(MosketPass, PositionsPast32767MatchNoColumn) {
  // Longer than 65536, so a 16-bit count that wrapped would drop byte 65537 too.
  const std::string line(70000, 'x');
  expect_every_feed(line + "\r\n", line.substr(1) + "\r\n", mosket_with(edits({{1, -1}})),
                    test::long_input_feeds);
  // Column 32767 has 32766 bytes before it.
  const std::string inserted = line.substr(0, 32766) + " " + line.substr(32766);
  expect_every_feed(line, inserted, mosket_with(edits({{32767, 1}})), test::long_input_feeds);
}

} // namespace
} // namespace linewright
