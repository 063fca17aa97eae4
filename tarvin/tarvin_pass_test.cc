#include "tarvin_pass.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

using testing::edits;
using testing::expect_every_feed;

// The pass with a field buffer of only 16 bytes, so that long fields spill.
auto tarvin_with(const EditList& list, MemorySpill* spill_used = nullptr) {
  return [list, spill_used](ByteSource& in, ByteSink& out) {
    std::uint8_t memory[16];
    MemorySpill spill;
    FieldBuffer held(memory, spill);
    tarvin_pass(in, out, EditPlan(list), held);
    if (spill_used != nullptr)
      *spill_used = spill;
  };
}

const char* const two_lines = "a,b,c\r\nd,e,f\r\n";

TEST(TarvinPass, InsertsAndDeletesFields) {
  const struct {
    EditList list;
    const char* expected;
  } cases[] = {
      {edits({{2, 1}}), "a,,b,c\r\nd,,e,f\r\n"},
      {edits({{2, -1}}), "a,c\r\nd,f\r\n"},
      // After the last line end, end of input is an empty field at position 1.
      {edits({{1, 2}}), ",,a,b,c\r\n,,d,e,f\r\n,,"},
      // The last field of a line ends with CR and has position 0.
      {edits({{3, -1}}), two_lines},
      {edits({{2, 1}, {2, -1}}), "a,,c\r\nd,,f\r\n"},
      {edits({{1, -2}}), "c\r\nf\r\n"},
      {edits({{0, 1}}), "a,b,,c\r,\nd,e,,f\r,\n"},
      {edits({{0, -1}}), "a,b,d,e,"},
  };
  for (const auto& c : cases)
    expect_every_feed(two_lines, c.expected, tarvin_with(c.list));
}

TEST(TarvinPass, HonoursQuotes) {
  const struct {
    const char* input;
    EditList list;
    const char* expected;
  } cases[] = {
      {"\"x,y\",z\r\n", edits({{1, -1}}), "z\r\n"},
      // After the apostrophe no comma of the line separates fields.
      {"O'Brien,Pat,12\r\n", edits({{1, -1}}), "O'Brien,Pat,12\r\n"},
      {"O'Brien,Pat,12\r\n", edits({{0, -1}}), ""},
      // A doubled quote closes and opens again at once.
      {"'a''b,c',d\r\n", edits({{1, -1}}), "d\r\n"},
      {"x,ab'c,d',e,f\r\n", edits({{2, -1}}), "x,e,f\r\n"},
      // Only the same byte closes a quote.
      {"\"a'b,c\",d\r\n", edits({{1, -1}}), "d\r\n"},
      {"'a\"b,c',d\r\n", edits({{1, -1}}), "d\r\n"},
      // A quote left open ends with its line: the next line starts closed.
      {"a,\"b,c\r\nd,e\r\n", edits({{1, -1}}), "\"b,c\r\ne\r\n"},
      {"a,'b\nc,d", edits({{2, -1}}), "a,'b\nc,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expect_every_feed(c.input, c.expected, tarvin_with(c.list));
  }
}

TEST(TarvinPass, EndsAtEndOfInputOrTheMarker) {
  const struct {
    std::string input;
    EditList list;
    std::string expected;
  } cases[] = {
      {"a,b", edits({{2, -1}}), "a,"},
      {"a,b,", edits({{3, 1}}), "a,b,,"},
      {"", edits({{1, 2}}), ",,"},
      {"", edits({{1, -1}}), ""},
      // The marker forms a field of position 1 and is written with it.
      {"a,b\r\n\x1a", edits({{1, 1}}), ",a,b\r\n,\x1a"},
      {"a,b\r\n\x1a", edits({{1, -1}}), "b\r\n"},
      // It ends the pass even inside a quote; nothing after it is read.
      {"a,'b\x1a,c,d\r\n", edits({{2, 1}}), "a,,'b\x1a"},
      {"a,b\x1a,c", edits({{3, 1}}), "a,b\x1a"},
      {std::string("a\xff"
                   "b,\0,c",
                   7),
       edits({{2, -1}}),
       "a\xff"
       "b,c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expect_every_feed(c.input, c.expected, tarvin_with(c.list));
  }
}

TEST(TarvinPass, KeepsFieldsLongerThanItsMemory) {
  const std::string long_field(1000, 'x');
  const std::string input = long_field + ",y\r\n" + long_field;
  MemorySpill spill;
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
    for (const testing::Feed& feed : testing::feeds) {
      MemorySpill spill;
      EXPECT_EQ(testing::text(testing::run_on_memory(testing::bytes(c.input), feed,
                                                     tarvin_with(c.list, &spill))),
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
                    tarvin_with(edits({{1, 1}})));
}

} // namespace
} // namespace linewright
