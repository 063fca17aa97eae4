#include "wendar/wendar_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/case_table.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::bytes;
using test::feeds;
using test::MemoryInput;
using test::text;

std::string join(const std::string& a, const std::string& b, test::Feed feed) {
  test::MemoryInput in_a(bytes(a), feed);
  test::MemoryInput in_b(bytes(b), feed);
  test::MemoryResult result(feed);
  wendar_pass(in_a.source(), in_b.source(), result.sink());
  return text(result.bytes());
}

TEST(WendarPass, FollowsTheCaseTable) {
  for (const test::Case& c : test::read_cases("wendar"))
    for (const test::Feed& feed : feeds)
      EXPECT_EQ(join(c.inputs[0], c.inputs[1], feed), c.result)
          << c.name << ": piece " << feed.piece << ", block " << feed.block;
}

} // namespace
} // namespace linewright
