/*
 * Compares the pointers ByteScanner hands out with the matches a simple loop finds, over many
 * slices of one pseudo-random buffer and over a short array with the extreme byte values.
 */
#include "frame/text/byte_scanner.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// Every offset and length around the 64-byte stretches, against a plain
// search.
TEST(ByteScanner, FindsEveryMatchInOrder) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> data(400);
  // The comma is drawn often although the scanner does not look for it, so frequent bytes that
  // must be passed over are covered too.
  for (auto& b : data)
    b = random() % 3 == 0 ? static_cast<std::uint8_t>("\r\n\x1a,"[random() % 4])
                          : static_cast<std::uint8_t>(random() % 256);
  for (std::size_t begin = 0; begin < 70; ++begin) {
    // Begins with the empty block, then grows by 1 to 13 bytes at a time to vary the length of the
    // last stretch.
    for (std::size_t end = begin; end <= data.size(); end += 1 + end % 13) {
      std::vector<std::size_t> expected;
      for (std::size_t i = begin; i < end; ++i)
        if (data[i] == 13 || data[i] == 10 || data[i] == 26)
          expected.push_back(i);
      ByteScanner<13, 10, 26> scanner(data.data() + begin, data.data() + end);
      std::vector<std::size_t> found;
      for (const std::uint8_t* at = scanner.next(); at != scanner.end(); at = scanner.next())
        found.push_back(static_cast<std::size_t>(at - data.data()));
      ASSERT_EQ(found, expected) << "from " << begin << " to " << end;
      // Once exhausted, the scanner must go on returning the end.
      EXPECT_EQ(scanner.next(), scanner.end());
    }
  }
}

TEST(ByteScanner, MatchesByte255AndNul) {
  const std::uint8_t data[] = {1, 255, 2, 0, 3};
  ByteScanner<255, 0> scanner(data, data + 5);
  EXPECT_EQ(scanner.next(), data + 1);
  EXPECT_EQ(scanner.next(), data + 3);
  EXPECT_EQ(scanner.next(), data + 5);
}

} // namespace
} // namespace linewright
