// The models are the yardstick, so they are checked on their own against
// worked examples of the rules.

#include "model_passes.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright::model {
namespace {

using testing::bytes;
using testing::edits;
using testing::text;

TEST(Models, FollowTheWorkedExamples) {
  EXPECT_EQ(text(tarvin(bytes("a,b,c\r\nd,e,f\r\n"), edits({{1, 2}}))), ",,a,b,c\r\n,,d,e,f\r\n,,");
  EXPECT_EQ(text(tarvin(bytes("x,ab'c,d',e,f\r\n"), edits({{2, -1}}))), "x,e,f\r\n");
  EXPECT_EQ(text(tarvin(bytes("a,b\r\n\x1a"), edits({{1, 1}}))), ",a,b\r\n,\x1a");
  EXPECT_EQ(text(mosket(bytes("abcdef\r\nghijkl\r\n"), edits({{2, -3}, {4, 1}}))),
            "a ef\r\ng kl\r\n");
  EXPECT_EQ(text(mosket(bytes("abcdef\r\nghijkl"), edits({{7, 2}}))), "abcdef\r\nghijkl  ");
  EXPECT_EQ(text(prunel(bytes("abcdef\r\ngh\r\n"), -1, 3)), "a\r\r\n\ng\r\r\n\n");
  EXPECT_EQ(text(prunel(bytes("abcdef\r\ngh\r\n"), 5, 10)), "ef\r\n\r\n");
  EXPECT_EQ(text(wendar(bytes("x\r\ny\r\nz\r\n"), bytes("p\r\nq\r\n"))), "xp\r\nyq\r\nz");
  EXPECT_EQ(text(wendar(bytes("a\x1a"
                              "b\r\n"),
                        bytes("1\r\n2\r\n"))),
            "a1\r\nb2\r\n");
}

} // namespace
} // namespace linewright::model
