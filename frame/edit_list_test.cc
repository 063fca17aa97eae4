/*
 * Checks how an edit list is built from words and how it acts at one position. Word lists are
 * compared as plain pairs; edit lists run through a real ByteSink over memory, so that the
 * inserted bytes and the dropped flag can be compared separately.
 */
#include "edit_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

using testing::edits;

std::vector<EditPair> pairs_of(std::vector<const char*> words) {
  const EditList list = build_edit_list(words);
  return {list.begin(), list.end()};
}

TEST(BuildEditList, PairsTheNumericWords) {
  using Pairs = std::vector<EditPair>;
  EXPECT_EQ(pairs_of({"2", "3", "in", "out"}), (Pairs{{2, 3}}));
  EXPECT_EQ(pairs_of({"2", "3", "7", "in", "out"}), (Pairs{{2, 3}}));
  EXPECT_EQ(pairs_of({"2", "3", "5", "-1", "in", "out"}), (Pairs{{2, 3}, {5, -1}}));
  // A word that is no number becomes 0 here, and the pair {0, 0} is kept.
  EXPECT_EQ(pairs_of({"2", "1", "0", "x", "in", "out"}), (Pairs{{2, 1}, {0, 0}}));
}

TEST(BuildEditList, TakesAtMostTheFirst100Words) {
  // 104 numeric words: words 1 to 100 make 50 pairs, words 101 to 104 are
  // ignored.
  std::vector<std::string> storage;
  for (int i = 1; i <= 104; ++i)
    storage.push_back(std::to_string(i));
  storage.emplace_back("in");
  storage.emplace_back("out");
  // These pointers refer into storage, so it must not grow after this: a reallocation would move
  // the strings.
  std::vector<const char*> words;
  for (const std::string& word : storage)
    words.push_back(word.c_str());
  const std::vector<EditPair> pairs = pairs_of(words);
  ASSERT_EQ(pairs.size(), 50u);
  EXPECT_EQ(pairs.front(), (EditPair{1, 2}));
  // The last i to pass i + 1 < 100 is 98, which pairs the words 99 and 100.
  EXPECT_EQ(pairs.back(), (EditPair{99, 100}));
}

struct Applied {
  std::string inserted;
  bool dropped;
};

Applied apply(const EditList& list, Position position) {
  MemoryWriter writer;
  std::uint8_t buffer[8];
  ByteSink sink(writer, buffer);
  const bool dropped = apply_edit_list(list, position, '+', sink);
  // The few inserted bytes are still in the sink's buffer; without this flush the writer would
  // have none to compare.
  sink.flush();
  return {testing::text(writer.bytes()), dropped};
}

TEST(ApplyEditList, InsertsInFrontAndDropsRanges) {
  // A deletion covers its column up to, but not including, column minus count: {4, -2} drops 4 and
  // 5 and keeps 6. Insertion and dropping are independent, so {1, -1} with {1, 2} gives both at
  // position 1.
  const struct {
    EditList list;
    Position position;
    const char* inserted;
    bool dropped;
  } cases[] = {
      {edits({{4, -2}}), 3, "", false},
      {edits({{4, -2}}), 4, "", true},
      {edits({{4, -2}}), 5, "", true},
      {edits({{4, -2}}), 6, "", false},
      {edits({{4, -1}}), 5, "", false},
      {edits({{1, -1}, {1, 2}}), 1, "++", true},
      {edits({{0, 2}}), 0, "++", false},
      {edits({{0, -1}}), 0, "", true},
      {edits({{0, -1}}), 1, "", false},
      {edits({{0, -3}}), 2, "", true},
      {edits({{0, -3}}), 3, "", false},
      {edits({{3, 0}}), 3, "", false},
      {edits({{2, 1}, {2, 2}}), 2, "+++", false},
      {edits({{2, -3}, {3, -1}}), 3, "", true},
      // The bound wraps: 32767 - (-1) is -32768 in 16 bits, so nothing is dropped.
      {edits({{32767, -1}}), 32767, "", false},
      {edits({{-5, -10}}), 4, "", true},
      {edits({{-5, -10}}), 5, "", false},
      // Past column 32767 nothing matches, however long the line.
      {edits({{1, 1}}), 65537, "", false},
      {edits({{1, -1}}), 65537, "", false},
  };
  for (const auto& c : cases) {
    const Applied applied = apply(c.list, c.position);
    EXPECT_EQ(applied.inserted, c.inserted) << "position " << c.position;
    EXPECT_EQ(applied.dropped, c.dropped) << "position " << c.position;
  }
}

} // namespace
} // namespace linewright
