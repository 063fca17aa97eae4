#include "tarvin/tarvin_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/case_table.h"
#include "tests/support/memory_spill.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::edits;
using test::expect_every_feed;

// The pass with a field buffer of only 16 bytes, so that long fields spill.
auto tarvin_with(const EditList& list, test::MemorySpill* spill_used = nullptr) {
  return [list, spill_used](ByteSource& in, ByteSink& out) {
    std::uint8_t memory[16];
    test::MemorySpill spill;
    FieldBuffer held(memory, spill);
    tarvin_pass(in, out, EditPlan(list), held);
    if (spill_used != nullptr)
      *spill_used = spill;
  };
}

TEST(TarvinPass, FollowsTheCaseTable) {
  for (const test::Case& c : test::read_cases("tarvin")) {
    SCOPED_TRACE(c.name);
    expect_every_feed(c.inputs[0], c.result, tarvin_with(c.command.edits));
  }
}

TEST(TarvinPass, KeepsFieldsLongerThanItsMemory) {
  const std::string long_field(1000, 'x');
  const std::string input = long_field + ",y\r\n" + long_field;
  test::MemorySpill spill;
  expect_every_feed(input, "," + long_field + ",y\r\n," + long_field,
                    tarvin_with(edits({{1, 1}}), &spill));
  EXPECT_GE(spill.largest(), 900u);
  expect_every_feed(input, "y\r\n", tarvin_with(edits({{1, -1}})));
  expect_every_feed(input, long_field + ",,y\r,\n" + long_field, tarvin_with(edits({{0, 1}})));
}

TEST(TarvinPass, StreamsALongFieldWhoseFateIsKnown) {
  // These lists treat positions 1 and 0 alike, so a field too long to hold
  // need not wait for its terminator: it is streamed and nothing is spilled.
  const std::string long_field = "'" + std::string(1000, 'x') + ",y";
  const struct {
    EditList list;
    std::string input;
    std::string expected;
  } cases[] = {
      {edits({{2, -1}}), "a,b\r\n" + long_field + "\r\nc,d", "a,b\r\n" + long_field + "\r\nc,"},
      {edits({{1, 1}, {0, 1}}), long_field + "\r\n", "," + long_field + "\r,\n,"},
      {edits({{1, -1}, {0, -1}}), long_field + "\r\nc,d", "d"},
  };
  for (const auto& c : cases) {
    for (const test::Feed& feed : test::feeds) {
      test::MemorySpill spill;
      EXPECT_EQ(
          test::text(test::run_on_memory(test::bytes(c.input), feed, tarvin_with(c.list, &spill))),
          c.expected);
      EXPECT_EQ(spill.largest(), 0u);
    }
  }
}

TEST(TarvinPass, PositionsPast32767MatchNoColumn) {
  // 70,000 fields in one line: a 16-bit counter would come round to 1 again.
  std::string line;
  for (int i = 0; i < 70000; ++i)
    line += "f,";
  line += "\r\n";
  const std::string expected = "," + line;
  expect_every_feed(line, expected.substr(0, expected.size() - 2) + "\r\n,",
                    tarvin_with(edits({{1, 1}})), test::long_input_feeds);
}

} // namespace
} // namespace linewright
