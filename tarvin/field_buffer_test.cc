#include "field_buffer.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace linewright {
namespace {

TEST(FieldBuffer, GivesBackEveryByteInOrderAcrossTheSpill) {
  std::uint8_t memory[4];
  MemorySpill spill;
  FieldBuffer held(memory, spill);
  MemoryWriter writer;
  std::uint8_t out[3];
  ByteSink sink(writer, out);
  for (const std::string& field : {std::string("ab"), std::string("abcdefghij"), std::string()}) {
    EXPECT_TRUE(held.empty());
    for (char c : field)
      held.append(reinterpret_cast<const std::uint8_t*>(&c), 1);
    EXPECT_EQ(held.empty(), field.empty());
    held.write_to(sink);
    held.clear();
    sink.put('|');
  }
  sink.flush();
  EXPECT_EQ(testing::text(writer.bytes()), "ab|abcdefghij||");
  EXPECT_GE(spill.largest(), 8u);
}

} // namespace
} // namespace linewright
