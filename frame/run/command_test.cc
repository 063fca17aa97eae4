/*
 * Checks accept_command against the suite's real table: which word lists each program refuses, and
 * which words become files, columns and edits in those it accepts.
 */
#include "frame/run/command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// The Command's file names are pointers copied out of `words`; the tests pass string literals, so
// the names stay valid after the vector is gone.
std::optional<Command> accept(const char* program, std::vector<const char*> words) {
  return accept_command(program_named(program), words);
}

TEST(AcceptCommand, RejectsWhatTheRulesReject) {
  // An empty list fails on the word count, before any word is read.
  EXPECT_FALSE(accept("tarvin", {}));
  EXPECT_FALSE(accept("tarvin", {"2", "1", "in"}));
  EXPECT_FALSE(accept("tarvin", {"0", "1", "in", "out"}));
  EXPECT_FALSE(accept("mosket", {"2", "x", "in", "out"}));
  EXPECT_FALSE(accept("prunel", {"0", "5", "a", "b"}));
  EXPECT_FALSE(accept("prunel", {"3", "x", "a", "b"}));
  EXPECT_FALSE(accept("prunel", {"3", "65536", "a", "b"})); // wraps to 0
  EXPECT_FALSE(accept("wendar", {"a", "b"}));
}

TEST(AcceptCommand, NamesTheFilesByTheRule) {
  const auto tarvin = accept("tarvin", {"3", "1", "in", "out"});
  ASSERT_TRUE(tarvin);
  EXPECT_EQ(tarvin->input_count, 1u);
  EXPECT_STREQ(tarvin->inputs[0], "in");
  EXPECT_STREQ(tarvin->result, "out");

  // The last two words are the files, whatever stands before them.
  const auto mosket = accept("mosket", {"2", "3", "5", "-1", "7", "in", "out"});
  ASSERT_TRUE(mosket);
  // Seven words less the two files leave five: the pairs 2, 3 and 5, -1, while the odd 7 adds no
  // edit.
  EXPECT_EQ(mosket->edits.size(), 2u);
  EXPECT_STREQ(mosket->inputs[0], "in");
  EXPECT_STREQ(mosket->result, "out");

  // The files are taken by position, words[2] and words[3], so "extra" does not shift them as it
  // would under edit_pairs.
  const auto prunel = accept("prunel", {"3", "5", "in", "out", "extra"});
  ASSERT_TRUE(prunel);
  EXPECT_EQ(prunel->first_column, 3);
  EXPECT_EQ(prunel->column_count, 5);
  EXPECT_STREQ(prunel->inputs[0], "in");
  EXPECT_STREQ(prunel->result, "out");

  const auto wendar = accept("wendar", {"a", "b", "c", "d"});
  ASSERT_TRUE(wendar);
  EXPECT_EQ(wendar->input_count, 2u);
  EXPECT_STREQ(wendar->inputs[0], "a");
  EXPECT_STREQ(wendar->inputs[1], "b");
  EXPECT_STREQ(wendar->result, "c");
}

TEST(AcceptCommand, TestsOnlyWordsOneAndTwo) {
  // A later pair may have column 0 or count 0, or not be a number at all.
  const auto command = accept("tarvin", {"2", "1", "0", "zero", "in", "out"});
  ASSERT_TRUE(command);
  ASSERT_EQ(command->edits.size(), 2u);
  // The pair "0", "zero" is kept as {0, 0} rather than dropped or refused.
  EXPECT_EQ(*(command->edits.begin() + 1), (EditPair{0, 0}));
}

} // namespace
} // namespace linewright
