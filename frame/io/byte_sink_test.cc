/*
 * Checks that a ByteSink hands on every byte once and in order, and that a failed write stops it.
 * Each case stacks a writer, an outlet with a chosen buffer size and a sink, then drives the sink.
 * Results are compared only after flush(), since the last bytes may still sit in the buffer.
 */
#include "frame/io/byte_sink.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/io/io_error.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::bytes;
using test::text;

TEST(ByteSink, KeepsTheOrderWhateverTheBufferSize) {
  // The output is 36 bytes (1 + 21 + 11 + 2 + 1): 64 holds it whole, while the smaller sizes must
  // empty the buffer midway, inside a run or a word.
  for (std::size_t size : {1u, 2u, 3u, 5u, 8u, 64u}) {
    test::MemoryWriter writer;
    test::WriterOutlet outlet(writer, size);
    ByteSink sink(outlet);
    const auto word = bytes("abcdefghijklmnopqrstu");
    sink.put('<');
    sink.write(word.data(), word.size());
    sink.fill('-', 11);
    sink.write(word.data(), 2);
    sink.put('>');
    sink.flush();
    EXPECT_EQ(text(writer.bytes()), "<abcdefghijklmnopqrstu-----------ab>") << "buffer " << size;
  }
}

TEST(ByteSink, WritesAStretchOfABlockExactly) {
  // Around the edges of the 64-byte move: the stretch's size, the bytes the
  // block has from it on, and the room left in the buffer.
  std::vector<std::uint8_t> block(200);
  // Neighbouring bytes differ, so a copy that starts a byte off shows.
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<std::uint8_t>('a' + i % 26);
  for (std::size_t size : {0u, 1u, 31u, 63u, 64u, 65u, 130u})
    for (std::size_t left : {63u, 64u, 65u, 200u})
      for (std::size_t used : {0u, 36u, 37u, 40u}) {
        // A stretch cannot pass the block's end: size 130 runs only with 200 bytes left.
        if (size > left)
          continue;
        test::MemoryWriter writer;
        // With 100 bytes of buffer, 36 used leaves room for exactly 64, and 37 for 63.
        test::WriterOutlet outlet(writer, 100);
        ByteSink sink(outlet);
        sink.fill('-', used);
        const std::uint8_t* from = block.data() + block.size() - left;
        sink.write_in_block(from, size, block.data() + block.size());
        sink.put('>');
        sink.flush();
        EXPECT_EQ(text(writer.bytes()),
                  std::string(used, '-') + std::string(from, from + size) + ">")
            << "size " << size << ", left " << left << ", used " << used;
      }
}

class FailingWriter final : public Writer {
public:
  void write(const std::uint8_t*, std::size_t size) override {
    ++calls;
    offered += size;
    throw IoError("write", "'full'", "No space left on device");
  }
  int calls = 0;
  std::size_t offered = 0;
};

TEST(ByteSink, StopsAtTheFirstFailedWrite) {
  FailingWriter writer;
  test::WriterOutlet outlet(writer, 4);
  ByteSink sink(outlet);
  sink.write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  EXPECT_EQ(writer.calls, 0);
  // Three bytes wait in a buffer of four, so the fill overflows it and the writer throws.
  EXPECT_THROW(sink.fill('x', 10), IoError);
  EXPECT_EQ(writer.calls, 1);
  // The failed bytes are not offered again by a later flush.
  EXPECT_NO_THROW(sink.flush());
  EXPECT_EQ(writer.calls, 1);
}

} // namespace
} // namespace linewright
