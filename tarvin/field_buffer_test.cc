#include "tarvin/field_buffer.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvin/temporary_file_spill.h"
#include "tests/support/memory_spill.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

// Every field-buffer case runs once with each kind of spill.
template <typename SpillKind> class FieldBufferTest : public ::testing::Test {
protected:
  SpillKind spill;
};

using SpillKinds = ::testing::Types<test::MemorySpill, TemporaryFileSpill>;
TYPED_TEST_SUITE(FieldBufferTest, SpillKinds);

TYPED_TEST(FieldBufferTest, GivesBackEveryByteInOrderAcrossTheSpill) {
  std::uint8_t memory[4];
  FieldBuffer held(memory, this->spill);
  test::MemoryWriter writer;
  test::WriterOutlet outlet(writer, 3);
  ByteSink sink(outlet);
  // A long field, a shorter one that reuses the spill, one that fits in
  // memory, one that is empty, and one that spills again.
  for (const std::string& field :
       {std::string("ab"), std::string("abcdefghijklmnop"), std::string("QRSTUVW"),
        std::string("xyz"), std::string(), std::string("0123456789")}) {
    EXPECT_TRUE(held.empty());
    for (char c : field)
      held.append(sink, reinterpret_cast<const std::uint8_t*>(&c), 1);
    EXPECT_EQ(held.empty(), field.empty());
    EXPECT_TRUE(held.end(sink, EditStep{}));
    sink.put('|');
  }
  sink.flush();
  EXPECT_EQ(test::text(writer.bytes()), "ab|abcdefghijklmnop|QRSTUVW|xyz||0123456789|");
}

TYPED_TEST(FieldBufferTest, TakesLongAppendsWhole) {
  std::uint8_t memory[5];
  FieldBuffer held(memory, this->spill);
  const std::string field = "a long field appended in two pieces";
  test::MemoryWriter writer;
  test::WriterOutlet outlet(writer, 64);
  ByteSink sink(outlet);
  held.append(sink, reinterpret_cast<const std::uint8_t*>(field.data()), 7);
  EXPECT_FALSE(held.fits(0) && held.fits(5));
  held.append(sink, reinterpret_cast<const std::uint8_t*>(field.data()) + 7, field.size() - 7);
  // Two insertions in front.
  EXPECT_TRUE(held.end(sink, EditStep{2, false, 1}));
  // Dropped: nothing of it is written.
  held.append(sink, reinterpret_cast<const std::uint8_t*>(field.data()), field.size());
  EXPECT_FALSE(held.end(sink, EditStep{1, true, 1}));
  sink.flush();
  EXPECT_EQ(test::text(writer.bytes()), ",," + field + ",");
}

TYPED_TEST(FieldBufferTest, StreamsAFieldDecidedEarly) {
  std::uint8_t memory[4];
  FieldBuffer held(memory, this->spill);
  test::MemoryWriter writer;
  test::WriterOutlet outlet(writer, 8);
  ByteSink sink(outlet);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>("abcdefgh");
  held.append(sink, bytes, 3);
  held.decide(sink, EditStep{1, false, 1});
  EXPECT_TRUE(held.decided());
  held.append(sink, bytes + 3, 5);
  // Its fate stands, whatever the step at its end says.
  EXPECT_TRUE(held.end(sink, EditStep{0, true, 1}));
  EXPECT_TRUE(held.empty());
  held.append(sink, bytes, 2);
  held.decide(sink, EditStep{0, true, 1});
  held.append(sink, bytes, 8);
  EXPECT_FALSE(held.end(sink, EditStep{3, false, 1}));
  sink.flush();
  EXPECT_EQ(test::text(writer.bytes()), ",abcdefgh");
}

TEST(MemorySpillTest, HoldsJustWhatIsBeyondTheMemory) {
  std::uint8_t memory[4];
  test::MemorySpill spill;
  FieldBuffer held(memory, spill);
  test::MemoryWriter writer;
  test::WriterOutlet outlet(writer, 4);
  ByteSink sink(outlet);
  held.append(sink, reinterpret_cast<const std::uint8_t*>("abcdefghij"), 10);
  EXPECT_EQ(spill.largest(), 6u);
}

// An outlet that counts the turns asked for, and how much the spill held
// at each.
class TurnOutlet final : public BlockOutlet {
public:
  explicit TurnOutlet(const test::MemorySpill& spill) : spill_(spill) {}
  std::span<std::uint8_t> first_buffer() override { return buffer_; }
  std::span<std::uint8_t> hand_over(std::size_t size) override {
    written.append(reinterpret_cast<const char*>(buffer_.data()), size);
    return buffer_;
  }
  void wait_for_turn() override { held_at_turns.push_back(spill_.largest()); }

  std::string written;
  std::vector<std::size_t> held_at_turns;

private:
  const test::MemorySpill& spill_;
  std::array<std::uint8_t, 3> buffer_{};
};

// The spill a field takes hangs on the field alone: split into blocks
// anywhere, its last block's bytes given at its end, a field of 11 bytes
// with a memory of 4 puts 7 in the spill, kept or dropped, and asks for its
// turn once, before its first byte goes there. One that fits asks nothing.
TEST(MemorySpillTest, TakesTheSameWhereverBlocksEndAndOnlyInItsTurn) {
  const std::string field = "abcdefghij,";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
  // The sizes of the held blocks; the rest comes at the end.
  const std::vector<std::vector<std::size_t>> splits = {{1},    {3},    {4},    {5},       {10},
                                                        {2, 2}, {4, 4}, {1, 8}, {3, 1, 3}, {10, 0}};
  for (const bool dropped : {false, true}) {
    for (const std::vector<std::size_t>& split : splits) {
      std::uint8_t memory[4];
      test::MemorySpill spill;
      FieldBuffer held(memory, spill);
      TurnOutlet outlet(spill);
      ByteSink sink(outlet);
      std::size_t at = 0;
      for (const std::size_t size : split) {
        held.append(sink, bytes + at, size);
        at += size;
      }
      const bool caller_writes_rest =
          held.end(sink, EditStep{1, dropped, 1}, bytes + at, field.size() - at);
      EXPECT_FALSE(caller_writes_rest);
      sink.flush();
      const std::string shown =
          "split at " + std::to_string(split[0]) + ", dropped " + std::to_string(dropped);
      EXPECT_EQ(outlet.written, dropped ? "," : "," + field) << shown;
      EXPECT_EQ(spill.largest(), 7u) << shown;
      EXPECT_EQ(outlet.held_at_turns, std::vector<std::size_t>{0}) << shown;
    }
  }
  // Five bytes held and one at the end fit in a memory of 6.
  std::uint8_t memory[6];
  test::MemorySpill spill;
  FieldBuffer held(memory, spill);
  TurnOutlet outlet(spill);
  ByteSink sink(outlet);
  held.append(sink, bytes, 5);
  EXPECT_TRUE(held.end(sink, EditStep{}, bytes + 5, 1));
  EXPECT_EQ(spill.largest(), 0u);
  EXPECT_TRUE(outlet.held_at_turns.empty());
}

} // namespace
} // namespace linewright
