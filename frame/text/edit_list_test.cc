/*
 * Checks how command words become pairs, where pairing stops, and how the drop and insert sums
 * come out. The pairing tests go through pairs_of(), which makes the list comparable as a vector.
 */
#include "frame/text/edit_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace linewright {
namespace {

std::vector<EditPair> pairs_of(std::vector<const char*> words) {
  const EditList list = build_edit_list(words);
  return {list.begin(), list.end()};
}

TEST(BuildEditList, PairsTheNumericWords) {
  using Pairs = std::vector<EditPair>;
  EXPECT_EQ(pairs_of({"2", "3", "in", "out"}), (Pairs{{2, 3}}));
  EXPECT_EQ(pairs_of({"2", "3", "7", "in", "out"}), (Pairs{{2, 3}}));
  EXPECT_EQ(pairs_of({"2", "3", "5", "-1", "in", "out"}), (Pairs{{2, 3}, {5, -1}}));
  // A word without digits still fills its place in a pair, as 0.
  EXPECT_EQ(pairs_of({"2", "1", "0", "x", "in", "out"}), (Pairs{{2, 1}, {0, 0}}));
}

TEST(EditList, CountsTheUnitsItDropsAndPutsIn) {
  // The count of 0 adds to neither sum, and -32768 has no positive 16-bit counterpart.
  const EditList list = test::edits({{2, -1}, {5, 3}, {9, -4}, {1, 0}, {3, -32768}, {7, 32767}});
  EXPECT_EQ(list.units_dropped(), 1u + 4u + 32768u);
  EXPECT_EQ(list.units_inserted(), 3u + 32767u);
  EXPECT_EQ(EditList().units_dropped(), 0u);
  EXPECT_EQ(EditList().units_inserted(), 0u);
}

TEST(BuildEditList, TakesAtMostTheFirst100Words) {
  // 104 numeric words: words 1 to 100 make 50 pairs, words 101 to 104 are
  // ignored.
  std::vector<std::string> storage;
  for (int i = 1; i <= 104; ++i)
    storage.push_back(std::to_string(i));
  storage.emplace_back("in");
  storage.emplace_back("out");
  // Pointers are taken only once storage is full: growing it moves the strings, and short ones may
  // hold their characters inside themselves.
  std::vector<const char*> words;
  for (const std::string& word : storage)
    words.push_back(word.c_str());
  const std::vector<EditPair> pairs = pairs_of(words);
  ASSERT_EQ(pairs.size(), 50u);
  EXPECT_EQ(pairs.front(), (EditPair{1, 2}));
  EXPECT_EQ(pairs.back(), (EditPair{99, 100}));
}

} // namespace
} // namespace linewright
