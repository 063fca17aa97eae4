// The models are the yardstick, so they are checked on their own against
// worked examples of the rules.

#include "tests/models/model_passes.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/case_table.h"
#include "tests/support/test_support.h"

namespace linewright::model {
namespace {

using test::bytes;
using test::edits;
using test::text;

// What one call of the rule gives for a single position: the insertion bytes as text, and whether
// the unit there is deleted.
struct Applied {
  std::string inserted;
  bool dropped;
};

// Starts from an empty buffer and inserts '+', so the length of `inserted` is the number of units
// put in front of `position`.
Applied apply(const EditList& list, Position position) {
  Bytes inserted;
  const bool dropped = apply_edit_list(list, position, '+', inserted);
  return {test::text(inserted), dropped};
}

TEST(ApplyEditList, InsertsInFrontAndDropsRanges) {
  // A negative count drops from its column up to, not including, column minus count: {4, -2} ends
  // at 4 + 2 = 6, so 4 and 5 go and 6 stays. A column below zero still reaches into the line: {-5,
  // -10} ends at 5, so 4 goes. Position 65537 would be 1 if cut to 16 bits, and must not match
  // column 1.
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

// An empty or unreadable table makes read_cases throw, so no loop here can pass by running zero
// times.
TEST(Models, FollowTheCaseTables) {
  for (const test::Case& c : test::read_cases("tarvin"))
    EXPECT_EQ(text(tarvin(bytes(c.inputs[0]), c.command.edits)), c.result) << c.name;
  for (const test::Case& c : test::read_cases("mosket"))
    EXPECT_EQ(text(mosket(bytes(c.inputs[0]), c.command.edits)), c.result) << c.name;
  for (const test::Case& c : test::read_cases("prunel"))
    EXPECT_EQ(text(prunel(bytes(c.inputs[0]), c.command.first_column, c.command.column_count)),
              c.result)
        << c.name;
  // The one program whose cases carry two inputs and no edits.
  for (const test::Case& c : test::read_cases("wendar"))
    EXPECT_EQ(text(wendar(bytes(c.inputs[0]), bytes(c.inputs[1]))), c.result) << c.name;
}

} // namespace
} // namespace linewright::model
