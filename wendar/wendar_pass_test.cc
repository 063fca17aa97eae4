#include "wendar_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

using testing::bytes;
using testing::feeds;
using testing::MemoryInput;
using testing::text;

std::string join(const std::string& a, const std::string& b, testing::Feed feed) {
  MemoryInput in_a(bytes(a), feed);
  MemoryInput in_b(bytes(b), feed);
  MemoryResult result(feed);
  wendar_pass(in_a.source(), in_b.source(), result.sink());
  return text(result.bytes());
}

TEST(WendarPass, JoinsLineByLine) {
  const struct {
    std::string a;
    std::string b;
    std::string expected;
  } cases[] = {
      {"abc\r\ndef\r\n", "12\r\n34\r\n", "abc12\r\ndef34\r\n"},
      // One more line of A is read in the last cycle, without its line end.
      {"x\r\ny\r\nz\r\n", "p\r\nq\r\n", "xp\r\nyq\r\nz"},
      {"x\r\ny\r\nz\r\nw\r\n", "p\r\nq\r\n", "xp\r\nyq\r\nz"},
      {"x\r\n", "p\r\nq\r\nr\r\n", "xp\r\nq\r\nr\r\n"},
      {"x\r\ny\r\n", "p\r\nq", "xp\r\nyq"},
      {"a\r\nb\r\n", "", "a"},
      {"", "", ""},
      {"", "p\r\nq\r\n", "p\r\nq\r\n"},
      // A CR in A is dropped wherever it stands and ends nothing.
      {"ab\rcd\r\nef\r\n", "1\r\n2\r\n", "abcd1\r\nef2\r\n"},
      // The result's line ends are B's, CR included.
      {"a\nb\n", "1\r\r\n2\n", "a1\r\r\nb2\n"},
      // A marker in A ends only that line of A.
      {"a\x1a"
       "b\r\nc\r\n",
       "1\r\n2\r\n3\r\n", "a1\r\nb2\r\nc3\r\n"},
      // A marker in B ends the pass.
      {"a\r\nb\r\nc\r\n",
       "1\r\n2\x1a"
       "3\r\n",
       "a1\r\nb2"},
      {"a\r\n",
       "\x1a"
       "1\r\n",
       "a"},
      {std::string("\0\xff\n", 3), std::string("\xff\0\n", 3), std::string("\0\xff\xff\0\n", 5)},
  };
  for (const auto& c : cases)
    for (const testing::Feed& feed : feeds)
      EXPECT_EQ(join(c.a, c.b, feed), c.expected) << "A '" << c.a << "', B '" << c.b << "', piece "
                                                  << feed.piece << ", block " << feed.block;
}

} // namespace
} // namespace linewright
