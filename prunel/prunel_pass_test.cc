#include "prunel_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

using testing::expect_every_feed;

auto prunel_with(Number first, Number count) {
  return [first, count](ByteSource& in, ByteSink& out) { prunel_pass(in, out, first, count); };
}

TEST(PrunelPass, ExtractsTheRangeWithTheLineEnds) {
  const struct {
    std::string input;
    Number first;
    Number count;
    std::string expected;
  } cases[] = {
      {"abcdef\r\ngh\r\n", 2, 3, "bcd\r\nh\r\n"},
      {"abcdef\r\ngh\r\n", 5, 10, "ef\r\n\r\n"},
      {"abcdef\r\ngh\r\n", 3, -2, "\r\n\r\n"},
      // Position 0 lies in the range: each line-end byte is written twice.
      {"abcdef\r\ngh\r\n", -1, 3, "a\r\r\n\ng\r\r\n\n"},
      {"abcdef\r\ngh\r\n", 0, 1, "\r\r\n\n\r\r\n\n"},
      {"abcdef", 2, 2, "bc"},
      {"abc\x1a"
       "def\r\n",
       1, 5, "abc"},
      {"\x1a"
       "abc",
       1, 5, ""},
      {"", 1, 5, ""},
      // The bound wraps in 16 bits: 32767 + 2 is -32767, an empty range.
      {"abc\r\n", 32767, 2, "\r\n"},
      {std::string("a\0\xff"
                   "b\n",
                   5),
       2, 2, std::string("\0\xff\n", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expect_every_feed(c.input, c.expected, prunel_with(c.first, c.count));
  }
}

TEST(PrunelPass, PositionsPast32767MatchNoColumn) {
  std::string line;
  for (int i = 0; i < 70000; ++i)
    line += static_cast<char>('a' + i % 26);
  expect_every_feed(line + "\r\n", line.substr(0, 5) + "\r\n", prunel_with(1, 5));
}

} // namespace
} // namespace linewright
