#include "frame/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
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

// A stage started and let go.
struct Ahead {
  Ahead(Reader& reader, std::size_t block, std::size_t depth)
      : memory(block * depth), stage(reader, memory, {block, depth}) {
    EXPECT_TRUE(stage.start());
    stage.go();
  }
  std::vector<std::uint8_t> memory;
  ReadAhead stage;
};

TEST(ReadAhead, HandsEveryByteInOrder) {
  const auto input = bytes(some_text);
  for (std::size_t depth = 1; depth <= 4; ++depth)
    for (std::size_t block : {1u, 2u, 7u, 64u})
      for (std::size_t piece : {1u, 3u, 100u}) {
        test::MemoryReader reader(input, piece);
        Ahead ahead(reader, block, depth);
        ByteSource source(ahead.stage);
        EXPECT_EQ(read_all(source), some_text) << "depth " << depth << ", block " << block;
      }
}

TEST(ReadAhead, EndsAnEmptyInputAtOnce) {
  test::MemoryReader reader({});
  Ahead ahead(reader, 4, 2);
  ByteSource source(ahead.stage);
  EXPECT_EQ(read_all(source), "");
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

// Serves `bytes` in pieces; the read that would pass `fail_at` gives the
// bytes before it, and every read after that fails, as a disk's bad sector
// does. As a pipe, it waits for input and tells how much is there.
class FailingReader final : public Reader {
public:
  FailingReader(std::string bytes, std::size_t fail_at, std::size_t piece, bool pipe = false)
      : bytes_(std::move(bytes)), fail_at_(fail_at), piece_(piece), pipe_(pipe) {}

  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    ++reads;
    if (next_ >= fail_at_)
      throw IoError("read", "'disk'", "Input/output error");
    const std::size_t n = std::min({size, piece_, bytes_.size() - next_, fail_at_ - next_});
    bytes_.copy(reinterpret_cast<char*>(buffer), n, next_);
    next_ += n;
    return n;
  }
  bool may_wait() const override { return pipe_; }
  std::size_t ready() override { return std::min(bytes_.size(), fail_at_ + 1) - next_; }

  std::size_t reads = 0;

private:
  std::string bytes_;
  std::size_t fail_at_;
  std::size_t piece_;
  bool pipe_;
  std::size_t next_ = 0;
};

// Every block until the input ends or fails: their sizes, and the error.
struct Blocks {
  explicit Blocks(ReadAhead& stage) {
    try {
      for (std::span<const std::uint8_t> block; !(block = stage.next_block()).empty();)
        sizes.push_back(block.size());
    } catch (const IoError& error) {
      failure = error.what();
    }
  }
  std::vector<std::size_t> sizes;
  std::string failure;
};

TEST(ReadAhead, HandsOnTheBytesOfAFailedReadThenItsError) {
  const std::string input(100, 'x');
  for (bool pipe : {false, true})
    for (std::size_t piece : {1u, 10u, 100u})
      for (std::size_t depth : {1u, 4u}) {
        FailingReader reader(input, 45, piece, pipe);
        Ahead ahead(reader, 10, depth);
        const Blocks blocks(ahead.stage);
        EXPECT_EQ(blocks.failure, "cannot read 'disk'");
        // Every byte before offset 45, none after it.
        std::size_t before = 0;
        for (std::size_t size : blocks.sizes)
          before += size;
        EXPECT_EQ(before, 45u) << "pipe " << pipe << ", piece " << piece << ", depth " << depth;
      }
}

// A reader of a pipe that gives a byte a read takes every byte that is
// there into one block: a hand-over to the pass costs no more than a read.
// A regular file's block is filled up the same way.
TEST(ReadAhead, FillsItsBlockWhileBytesAreThere) {
  const std::string input(25, 'x');
  for (bool pipe : {false, true}) {
    FailingReader reader(input, SIZE_MAX - 1, 1, pipe);
    Ahead ahead(reader, 10, 2);
    const Blocks blocks(ahead.stage);
    EXPECT_EQ(blocks.failure, "");
    EXPECT_EQ(blocks.sizes, (std::vector<std::size_t>{10, 10, 5})) << "pipe " << pipe;
  }
}

// A pipe that has no more bytes there now: what was read goes to the pass
// at once, without waiting for a full block.
class TrickleReader final : public Reader {
public:
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    if (sent_ == 3 || size == 0)
      return 0;
    buffer[0] = 'a';
    return ++sent_, 1;
  }
  bool may_wait() const override { return true; }
  std::size_t ready() override { return 0; }

private:
  int sent_ = 0;
};

TEST(ReadAhead, HandsOnWhatAPipeGaveWhenNoMoreIsThere) {
  TrickleReader reader;
  Ahead ahead(reader, 10, 2);
  EXPECT_EQ(Blocks(ahead.stage).sizes, (std::vector<std::size_t>{1, 1, 1}));
}

// Every stage of a run starts before any reads: one that cannot start
// costs no input byte.
TEST(ReadAhead, ReadsNothingUntilLetGo) {
  FailingReader reader("abc", SIZE_MAX - 1, 1);
  {
    std::vector<std::uint8_t> memory(8);
    ReadAhead stage(reader, memory, {4, 2});
    ASSERT_TRUE(stage.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(reader.reads, 0u);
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
    ReadAhead ahead(reader, memory, {8, 2});
    ASSERT_TRUE(ahead.start());
    ahead.go();
    const std::span<const std::uint8_t> block = ahead.next_block();
    EXPECT_EQ(std::string(block.begin(), block.end()), "ab");
    // The reader now waits for more; the stage is stopped all the same.
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// A failed write ends the run at once, though its input is slow to come:
// the pass that waits for a block gets the write's error, and the reader
// that waits for the pipe is woken.
TEST(ReadAhead, AnAbandonedRunEndsAPassThatWaitsForInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    FileReader reader(ends[0], "pipe", false);
    std::vector<std::uint8_t> memory(16);
    ReadAhead ahead(reader, memory, {8, 2});
    ASSERT_TRUE(ahead.start());
    ahead.go();
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ahead.abandon(std::make_exception_ptr(IoError("write", "'out'", "No space left on device")));
    });
    std::string failure;
    try {
      ahead.next_block();
    } catch (const IoError& error) {
      failure = error.what();
    }
    writer.join();
    EXPECT_EQ(failure, "cannot write 'out'");
  }
  ::close(ends[0]);
  ::close(ends[1]);
}
#endif

} // namespace
} // namespace linewright
