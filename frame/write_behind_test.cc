/*
 * Runs a ByteSink over a WriteBehind with rings of 1 to 4 blocks, once into a writer that keeps
 * everything and once into one that starts to fail. The first test compares the joined output; the
 * second checks that a failure reaches the pass, the callback and a later drain, and that nothing
 * is written after it.
 */
#include "frame/write_behind.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/io_error.h"
#include "tests/support/memory_io.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::bytes;
using test::text;

TEST(WriteBehind, WritesEveryByteInOrder) {
  const auto word = bytes("abcdefghijklmnopqrstuvwxyz");
  // A round puts out three times 26 + 5 + 1 bytes, 96 in all, so even blocks of 8 need 12 buffers
  // and take a ring of 4 round three times.
  for (std::size_t depth = 1; depth <= 4; ++depth)
    for (std::size_t block : {1u, 3u, 8u}) {
      test::MemoryWriter writer;
      std::vector<std::uint8_t> memory(depth * block);
      WriteBehind behind(writer, memory, block, depth);
      ASSERT_TRUE(behind.start());
      ByteSink sink(behind);
      for (int i = 0; i < 3; ++i) {
        sink.write(word.data(), word.size());
        sink.fill('-', 5);
        sink.put('|');
      }
      sink.finish();
      const std::string line = text(word) + "-----|";
      EXPECT_EQ(text(writer.bytes()), line + line + line)
          << "depth " << depth << ", block " << block;
    }
}

// Takes `good` writes, then fails every one.
class FailingWriter final : public Writer {
public:
  explicit FailingWriter(int good) : good_(good) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    // Counts down through zero and stays below it: with good 2 the calls see 2, 1, 0, so the third
    // fails and so does each one after it.
    if (good_-- <= 0)
      throw IoError("write", "'full'", "No space left on device");
    written.append(reinterpret_cast<const char*>(bytes), size);
  }
  std::string written;

private:
  int good_;
};

TEST(WriteBehind, StopsAtTheFirstFailedBlock) {
  for (std::size_t depth = 1; depth <= 4; ++depth) {
    // Two good writes of 4 bytes take "abcd" and "efgh"; the block that starts with 'i' is the one
    // that fails.
    FailingWriter writer(2);
    std::vector<std::uint8_t> memory(depth * 4);
    WriteBehind behind(writer, memory, 4, depth);
    // Told once, of the failure itself, by the writing thread.
    int told = 0;
    std::string told_what;
    behind.tell_failure([&](std::exception_ptr error) {
      ++told;
      try {
        std::rethrow_exception(error);
      } catch (const IoError& failure) {
        told_what = failure.what();
      }
    });
    ASSERT_TRUE(behind.start());
    ByteSink sink(behind);
    bool failed = false;
    // How many letters go in before the exception depends on the depth and on the threads' timing,
    // so the throw may come from a put or from finish().
    try {
      for (char c = 'a'; c <= 'z'; ++c)
        sink.put(static_cast<std::uint8_t>(c));
      sink.finish();
    } catch (const IoError& error) {
      failed = true;
      EXPECT_STREQ(error.what(), "cannot write 'full'");
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(sink.failed());
    // Exactly the blocks before the failed one, none after it.
    EXPECT_EQ(writer.written, "abcdefgh") << "depth " << depth;
    // The failure is kept, so drain() throws it again. It first waits until each block handed over
    // is counted, which happens after the callback, so told and told_what are settled when read
    // below.
    EXPECT_THROW(behind.drain(), IoError);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(told_what, "cannot write 'full'");
  }
}

} // namespace
} // namespace linewright
