#include "mosket_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

using testing::edits;
using testing::expect_every_feed;

auto mosket_with(const EditList& list) {
  return [list](ByteSource& in, ByteSink& out) { mosket_pass(in, out, EditPlan(list)); };
}

const char* const two_lines = "abcdef\r\nghijkl\r\n";

TEST(MosketPass, InsertsBlanksAndDeletesBytes) {
  const struct {
    EditList list;
    const char* expected;
  } cases[] = {
      {edits({{3, 2}}), "ab  cdef\r\ngh  ijkl\r\n"},
      {edits({{3, -2}}), "abef\r\nghkl\r\n"},
      {edits({{1, 2}}), "  abcdef\r\n  ghijkl\r\n  "},
      {edits({{7, 2}}), two_lines},
      // The blank for position 4 is written although d is dropped.
      {edits({{2, -3}, {4, 1}}), "a ef\r\ng kl\r\n"},
      {edits({{0, 2}}), "abcdef  \r  \nghijkl  \r  \n"},
      {edits({{0, -1}}), "abcdefghijkl"},
      {edits({{0, -3}}), "cdefijkl"},
      {edits({{6, -32000}}), "abcde\r\nghijk\r\n"},
      // 6 - (-32767) wraps to -32763: an empty range.
      {edits({{6, -32767}}), two_lines},
      {edits({{2, 1}, {2, 2}, {5, -1}}), "a   bcdf\r\ng   hijl\r\n"},
  };
  for (const auto& c : cases)
    expect_every_feed(two_lines, c.expected, mosket_with(c.list));
}

TEST(MosketPass, EndOfInputAndTheMarkerTakeAPosition) {
  const struct {
    std::string input;
    EditList list;
    std::string expected;
  } cases[] = {
      // The unterminated last line's end of input has position 7.
      {"abcdef\r\nghijkl", edits({{7, 2}}), "abcdef\r\nghijkl  "},
      {"", edits({{1, 1}}), " "},
      {"ab\x1a", edits({{1, -1}}), "b"},
      {"ab\x1a"
       "cd",
       edits({{3, 1}}), "ab "},
      {"ab\r\n\x1a\r\n", edits({{1, 1}}), " ab\r\n "},
      {std::string("a\xff\0b", 4), edits({{2, -1}}), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expect_every_feed(c.input, c.expected, mosket_with(c.list));
  }
}

TEST(MosketPass, PositionsPast32767MatchNoColumn) {
  const std::string line(70000, 'x');
  expect_every_feed(line + "\r\n", line.substr(1) + "\r\n", mosket_with(edits({{1, -1}})));
  const std::string inserted = line.substr(0, 32766) + " " + line.substr(32766);
  expect_every_feed(line, inserted, mosket_with(edits({{32767, 1}})));
}

} // namespace
} // namespace linewright
