#include "tarvin/field_buffer.h"

#include <string>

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

TEST(MemorySpillTest, IsUsedWhenTheFieldDoesNotFit) {
  std::uint8_t memory[4];
  test::MemorySpill spill;
  FieldBuffer held(memory, spill);
  test::MemoryWriter writer;
  test::WriterOutlet outlet(writer, 4);
  ByteSink sink(outlet);
  held.append(sink, reinterpret_cast<const std::uint8_t*>("abcdefghij"), 10);
  EXPECT_GE(spill.largest(), 8u);
}

} // namespace
} // namespace linewright
