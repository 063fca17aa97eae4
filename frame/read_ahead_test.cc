#include "frame/read_ahead.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/file_stream.h"
#include "frame/io_error.h"
#include "tests/support/memory_io.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace linewright {
namespace {

using test::bytes;
using test::text;

// Every block in order, then the end, again and again.
std::string read_all(ByteSource& source) {
  std::string all;
  for (std::span<const std::uint8_t> block; !(block = source.next_block()).empty();)
    all.append(block.begin(), block.end());
  EXPECT_TRUE(source.next_block().empty());
  return all;
}

const std::string some_text = "a few lines of text\r\nto read ahead,\r\nin tiny blocks\r\n";

TEST(ReadAhead, HandsEveryByteInOrder) {
  const auto input = bytes(some_text);
  for (std::size_t depth = 1; depth <= 4; ++depth)
    for (unsigned readers = 0; readers <= 3; ++readers)
      for (std::size_t block : {1u, 2u, 7u, 64u})
        for (std::size_t piece : {1u, 3u, 100u}) {
          test::MemoryReader reader(input, piece, readers != 0);
          std::vector<std::uint8_t> memory(depth * block);
          ReadAhead ahead(reader, memory, {block, depth, readers});
          ASSERT_TRUE(ahead.start());
          ByteSource source(ahead);
          EXPECT_EQ(read_all(source), some_text)
              << "depth " << depth << ", readers " << readers << ", block " << block;
        }
}

TEST(ReadAhead, EndsAnEmptyInputAtOnce) {
  for (bool positional : {false, true}) {
    test::MemoryReader reader({}, SIZE_MAX, positional);
    std::vector<std::uint8_t> memory(8);
    ReadAhead ahead(reader, memory, {4, 2, 2});
    ASSERT_TRUE(ahead.start());
    ByteSource source(ahead);
    EXPECT_EQ(read_all(source), "");
  }
}

// A pass that looks at a block after asking for the next one sees the
// reader's scribbles: the tests' guard works. (Read ahead, such a look would
// race with the reader threads, and ThreadSanitizer says so.)
TEST(ReadAhead, AStaleBlockIsScribbledOver) {
  const auto input = bytes(some_text);
  for (std::size_t piece : {1u, 8u}) {
    test::MemoryInput in(input, {piece, 8, 8});
    std::string seen;
    std::span<const std::uint8_t> previous;
    for (std::span<const std::uint8_t> block; !(block = in.source().next_block()).empty();) {
      seen.append(previous.begin(), previous.end());
      previous = block;
    }
    seen.append(previous.begin(), previous.end());
    EXPECT_NE(seen, some_text) << "piece " << piece;
    EXPECT_EQ(seen.size(), some_text.size());
  }
}

// Fails a read at one offset on; serves the bytes before it.
class FailingReader final : public Reader {
public:
  FailingReader(std::string bytes, std::size_t fail_at, bool positional)
      : bytes_(std::move(bytes)), fail_at_(fail_at), positional_(positional) {}

  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = read_at(next_, buffer, size);
    next_ += n;
    return n;
  }
  bool positional() const override { return positional_; }
  std::size_t read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    if (offset + size > fail_at_ && offset < bytes_.size())
      throw IoError("read", "'disk'", "Input/output error");
    const std::size_t n =
        offset >= bytes_.size() ? 0 : std::min<std::size_t>(size, bytes_.size() - offset);
    bytes_.copy(reinterpret_cast<char*>(buffer), n, offset);
    return n;
  }

private:
  std::string bytes_;
  std::size_t fail_at_;
  bool positional_;
  std::uint64_t next_ = 0;
};

TEST(ReadAhead, StopsAtTheFirstFailedBlock) {
  const std::string input(100, 'x');
  for (bool positional : {false, true})
    for (std::size_t depth : {1u, 4u}) {
      FailingReader reader(input, 45, positional);
      std::vector<std::uint8_t> memory(depth * 10);
      ReadAhead ahead(reader, memory, {10, depth, 3});
      ASSERT_TRUE(ahead.start());
      std::size_t before = 0;
      bool failed = false;
      try {
        for (std::span<const std::uint8_t> block; !(block = ahead.next_block()).empty();)
          before += block.size();
      } catch (const IoError& error) {
        failed = true;
        EXPECT_STREQ(error.what(), "cannot read 'disk'");
      }
      EXPECT_TRUE(failed);
      // The blocks before the one that holds offset 45, no byte after.
      EXPECT_EQ(before, 40u) << "positional " << positional << ", depth " << depth;
    }
}

// A file that changes while it is read: the first short block is the last,
// whatever the blocks after it hold.
class ShortThenLongReader final : public Reader {
public:
  std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
  bool positional() const override { return true; }
  std::size_t read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = offset == 10 ? size / 2 : size;
    std::fill_n(buffer, n, static_cast<std::uint8_t>('a' + offset / 10));
    return n;
  }
};

TEST(ReadAhead, EndsAtTheFirstShortBlockAtAnOffset) {
  ShortThenLongReader reader;
  std::vector<std::uint8_t> memory(40);
  ReadAhead ahead(reader, memory, {10, 4, 4});
  ASSERT_TRUE(ahead.start());
  ByteSource source(ahead);
  EXPECT_EQ(read_all(source), "aaaaaaaaaabbbbb");
}

#if !defined(_WIN32)
// Input that may never come, from a pipe: a run that ends early must not
// wait for it. The stage is stopped with its reader waiting.
TEST(ReadAhead, StopsAReaderThatWaitsForAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "ab", 2), 2);
  {
    FileReader reader(ends[0], "pipe", false);
    std::vector<std::uint8_t> memory(16);
    ReadAhead ahead(reader, memory, {8, 2, 1});
    ASSERT_TRUE(ahead.start());
    const std::span<const std::uint8_t> block = ahead.next_block();
    EXPECT_EQ(std::string(block.begin(), block.end()), "ab");
    // The reader now waits for more; the stage is stopped all the same.
  }
  ::close(ends[0]);
  ::close(ends[1]);
}
#endif

} // namespace
} // namespace linewright
