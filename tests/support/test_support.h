#ifndef LINEWRIGHT_TESTS_SUPPORT_TEST_SUPPORT_H
#define LINEWRIGHT_TESTS_SUPPORT_TEST_SUPPORT_H

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/text/edit_list.h"
#include "tests/support/memory_feed.h"

namespace linewright::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline EditList edits(std::initializer_list<EditPair> pairs) {
  EditList list;
  for (const EditPair& pair : pairs)
    list.add(pair);
  return list;
}

/// Every way of feeding a pass that the tests try: in the pass's thread,
/// and read ahead and written behind through rings of tiny blocks.
inline constexpr Feed feeds[] = {
    {SIZE_MAX, 4096, 4096}, {1, 1, 1},    {3, 7, 5},    {64, 64, 64},    {100, 1000, 13},
    {SIZE_MAX, 65, 3},      {1, 1, 1, 1}, {3, 7, 5, 2}, {64, 64, 64, 4}, {SIZE_MAX, 5, 3, 3},
};

/// The same for inputs of tens of kilobytes, whose blocks of a byte or two
/// handed between threads would take seconds.
inline constexpr Feed long_input_feeds[] = {
    {SIZE_MAX, 4096, 4096}, {1, 1, 1},          {3, 7, 5},
    {SIZE_MAX, 65, 3},      {100, 1000, 13, 2}, {SIZE_MAX, 300, 200, 3},
};

/// Checks that `pass` gives `expected` for every way of feeding it.
template <typename Pass>
void expect_every_feed(std::string_view input, std::string_view expected, Pass pass,
                       std::span<const Feed> ways = feeds) {
  for (const Feed& feed : ways) {
    SCOPED_TRACE(::testing::Message() << "piece " << feed.piece << ", block " << feed.block
                                      << ", sink " << feed.sink << ", ring " << feed.ring);
    EXPECT_EQ(text(run_on_memory(bytes(input), feed, pass)), expected);
  }
}

} // namespace linewright::test

#endif
