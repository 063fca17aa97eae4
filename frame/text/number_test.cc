/*
 * Holds the conversion of command words and the 16-bit wrap of sums to literal results, at both
 * ends of the range and on words that are empty, lack digits or break off.
 */
#include "frame/text/number.h"

#include <gtest/gtest.h>

namespace linewright {
namespace {

// The last case loses bits twice: 99999999999 leaves 1215752191 in 32 bits, whose low 16 bits are
// 59391, read as signed -6145.
TEST(ConvertNumber, FollowsTheConversionRule) {
  const struct {
    const char* word;
    Number expected;
  } cases[] = {
      {"7", 7},
      {"+7", 7},
      {"7x", 7},
      {"   7", 7},
      {"\t\n\v\f\r 7", 7},
      {"-3", -3},
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"x12", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"-", 0},
      {"007", 7},
      {"32767", 32767},
      {"32768", -32768},
      {"40000", -25536},
      {"65536", 0},
      {"-32768", -32768},
      {"-32769", 32767},
      {"4294967297", 1},
      {"99999999999", -6145},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convert_number(c.word), c.expected) << "word '" << c.word << "'";
}

TEST(WrapNumber, KeepsTheLow16Bits) {
  EXPECT_EQ(wrap_number(32767 + 1), -32768);
  EXPECT_EQ(wrap_number(-32768 - 1), 32767);
  EXPECT_EQ(wrap_number(4 + 2), 6);
}

} // namespace
} // namespace linewright
