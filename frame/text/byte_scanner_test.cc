/*
 * Holds the scanner, the backward search for line ends and the line walk to the results of plain
 * searches or known offsets. For the walk, a Recorder plays the pass: its window() and line()
 * store what they are told in a Walked, walked_by_hand() fills another one byte at a time from the
 * same range, and the two must be equal in all their parts. The random tests use fixed seeds, so a
 * failing round comes back on the next run.
 */
#include "frame/text/byte_scanner.h"

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// Every offset and length around the 64-byte stretches, against a plain
// search.
TEST(ByteScanner, FindsEveryMatchInOrder) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> data(400);
  // The comma is a decoy: it is drawn like the other three but is not among the scanner's bytes.
  for (auto& b : data)
    b = random() % 3 == 0 ? static_cast<std::uint8_t>("\r\n\x1a,"[random() % 4])
                          : static_cast<std::uint8_t>(random() % 256);
  for (std::size_t begin = 0; begin < 70; ++begin) {
    // `end` starts at `begin`, so an empty block is tried first, and then grows by 1 to 13 bytes
    // at a step.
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
      // Asking again after the end must give the end again.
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

// Blocks of every size around 64, with few line ends or many, against a
// search from the end a byte at a time.
TEST(LastLineEnds, FindsTheLastLfAndTheLastLineEnd) {
  std::mt19937 random(8);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> data(random() % 300);
    const auto sparse = static_cast<unsigned>(1 + random() % 200);
    // Setting the top bit of the other bytes keeps them from being line ends by chance: a drawn
    // 0x0a becomes 0x8a, which a mask must not take for an LF.
    for (auto& b : data)
      b = random() % sparse == 0 ? static_cast<std::uint8_t>("\r\n"[random() % 2])
                                 : static_cast<std::uint8_t>(random() % 256 | 0x80);
    // 0 can mean that none was found, as an offset just after a byte is at least 1. For the bytes
    // a, LF, b, CR, c the loop gives 2 after the LF and 4 after the line end.
    LastLineEnds expected{0, 0};
    for (std::size_t i = data.size(); i != 0; --i) {
      if (expected.after_line_end == 0 && is_line_end(data[i - 1]))
        expected.after_line_end = i;
      if (expected.after_line_feed == 0 && data[i - 1] == line_feed)
        expected.after_line_feed = i;
    }
    const LastLineEnds found = last_line_ends(data.data(), data.size());
    ASSERT_EQ(found.after_line_feed, expected.after_line_feed) << "round " << round;
    ASSERT_EQ(found.after_line_end, expected.after_line_end) << "round " << round;
  }
}

// What walk_lines() hands a pass, as offsets into the bytes, and the
// windows it is told of.
struct Walked {
  std::vector<std::size_t> windows;
  std::vector<std::size_t> starts;
  std::vector<lanes::Mask> aheads;
  std::vector<lanes::Mask> behinds;
  bool operator==(const Walked&) const = default;
};

struct Recorder {
  const std::uint8_t* data;
  std::size_t stop_at_line = SIZE_MAX; // the line to stop before
  Walked walked;
  bool window(const std::uint8_t* p, lanes::Mask starts) {
    walked.windows.push_back(static_cast<std::size_t>(p - data));
    for (; starts != 0; starts &= starts - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(starts));
      // Bit 0 is excused: in the first window p[-1] comes before the walk, and may lie before the
      // data.
      EXPECT_TRUE(i == 0 || is_line_end(p[i - 1])) << "start at " << (p - data);
    }
    return true;
  }
  bool line(const LineAt& line) {
    // Refusing before anything is stored leaves exactly stop_at_line lines recorded, while the
    // window of the refused line has been stored already.
    if (walked.starts.size() == stop_at_line)
      return false;
    walked.starts.push_back(static_cast<std::size_t>(line.start - data));
    walked.aheads.push_back(line.ahead);
    walked.behinds.push_back(line.behind);
    return true;
  }
};

// The walk of the bytes from `at` to `end`, worked out a byte at a time.
Walked walked_by_hand(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t end,
                      std::size_t stop_at_line) {
  Walked walked;
  for (std::size_t p = at; p + line_walk_reach <= end; p += 64) {
    bool marker = false;
    // The marker counts in these 64 bytes and in the next 64, and ends the walk before this window
    // is recorded.
    for (std::size_t i = p; i < p + 128; ++i)
      marker |= data[i] == end_of_file_marker;
    if (marker)
      break;
    walked.windows.push_back(p);
    for (std::size_t s = p; s < p + 64; ++s) {
      // The walk's first byte may start a line whatever precedes it. `s != at` is tested first, so
      // data[s - 1] is not read when both are 0.
      if (is_line_end(data[s]) || (s != at && !is_line_end(data[s - 1])))
        continue;
      if (walked.starts.size() == stop_at_line)
        return walked;
      lanes::Mask ahead = 0;
      lanes::Mask behind = 0;
      for (std::size_t i = 0; i < 64; ++i) {
        ahead |= lanes::Mask{is_line_end(data[s + i])} << i;
        // The first test says that byte s - 1 - i lies before the walk, and comes first so that
        // the index cannot wrap. For a line at at + 2, after a letter and an LF, bit 63 is set,
        // bit 62 is clear and the rest are set.
        behind |= lanes::Mask{s < at + 1 + i || is_line_end(data[s - 1 - i])} << (63 - i);
      }
      walked.starts.push_back(s);
      walked.aheads.push_back(ahead);
      walked.behinds.push_back(behind);
    }
  }
  return walked;
}

template <typename Lanes>
Walked walked_on(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t end,
                 std::size_t stop_at_line) {
  Recorder recorder{data.data(), stop_at_line, {}};
  walk_lines<Lanes>(data.data() + at, data.data() + end, recorder);
  return recorder.walked;
}

#if defined(LINEWRIGHT_WIDE)
LINEWRIGHT_WIDE Walked walked_wide(const std::vector<std::uint8_t>& data, std::size_t at,
                                   std::size_t end, std::size_t stop_at_line) {
  return walked_on<WideLanes>(data, at, end, stop_at_line);
}
#endif

// Lines of every length around 64, runs of line ends, and now and then a
// marker, from every offset, and ends around line_walk_reach; every path
// against a walk by hand, which a line told to stop ends too.
TEST(WalkLines, HandsOutEveryLineStartWithTheLineEndsAroundIt) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> data;
    const std::size_t longest = 1 + random() % (round % 3 == 0 ? 200 : 70);
    while (data.size() < 1200) {
      for (std::size_t n = random() % longest; n != 0; --n)
        data.push_back(static_cast<std::uint8_t>('a' + random() % 26));
      // The long runs reach 80 line ends, enough to fill a window in which no line starts.
      for (std::size_t n = 1 + (random() % 4 == 0 ? random() % 80 : random() % 2); n != 0; --n)
        data.push_back(random() % 2 == 0 ? line_feed : carriage_return);
    }
    if (round % 4 == 0)
      data[random() % data.size()] = end_of_file_marker;
    const std::size_t at = random() % 70;
    // The shortest range is 255 bytes, one under line_walk_reach, where nothing is walked; one
    // byte more has room for a single window.
    const std::size_t end = std::min(data.size(), at + line_walk_reach - 1 + random() % 1000);
    const std::size_t stop = round % 5 == 0 ? random() % 20 : SIZE_MAX;
    const Walked expected = walked_by_hand(data, at, end, stop);
    ASSERT_EQ(walked_on<BaseLanes>(data, at, end, stop), expected) << "round " << round;
#if defined(LINEWRIGHT_WIDE)
    if (lanes::wide_supported()) {
      ASSERT_EQ(walked_wide(data, at, end, stop), expected) << "round " << round;
    }
#endif
  }
}

} // namespace
} // namespace linewright
