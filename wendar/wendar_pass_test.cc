/*
 * Checks the two-input pass against a table of cases, repeating each case for every feed, so that
 * lines cut at block borders must join the same as whole ones.
 */
#include "wendar/wendar_pass.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_table.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::bytes;
using test::feeds;
using test::text;

// Order matters: the pass takes in[0] as A and in[1] as B.
std::string join(const std::string& a, const std::string& b, test::Feed feed) {
  const std::vector<test::Bytes> inputs{bytes(a), bytes(b)};
  const std::array<test::Feed, 2> both{feed, feed};
  return text(test::run_inputs_on_memory(inputs, both, [](std::span<ByteSource> in, ByteSink& out) {
    wendar_pass(in[0], in[1], out);
  }));
}

TEST(WendarPass, FollowsTheCaseTable) {
  // A mismatch doesn't stop the loops, so one run reports each failing feed.
  for (const test::Case& c : test::read_cases("wendar"))
    for (const test::Feed& feed : feeds)
      EXPECT_EQ(join(c.inputs[0], c.inputs[1], feed), c.result)
          << c.name << ": piece " << feed.piece << ", block " << feed.block;
}

} // namespace
} // namespace linewright
