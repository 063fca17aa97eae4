#include "frame/pipeline/pipeline.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/io/file_stream.h"
#include "frame/io/io_error.h"
#include "frame/text/dos_text.h"
#include "frame/text/position_counter.h"
#include "tests/support/memory_io.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace linewright {
namespace {

using test::Bytes;

// Windows gives no way to wake a thread that waits for a pipe: there a
// pipe is read in the pass's own thread, whatever the plan asked.
#if defined(_WIN32)
constexpr bool pipes_read_ahead = false;
#else
constexpr bool pipes_read_ahead = true;
#endif

// A line edit whose result shows a block cut anywhere but after an LF, an
// end of input edited where there is none, and bytes out of order: it
// writes '#' at every line's start, then the line, and '$' at the end of
// input. It throws at '!' and stops after the marker, which it writes.
// Each editor counts its edits, so that two at once on one state show.
struct Marking {
  std::array<int, most_editors> busy{};

  void operator()(unsigned editor, ByteSource& input, ByteSink& result) {
    EXPECT_LT(editor, busy.size());
    ++busy[editor];
    EXPECT_EQ(busy[editor], 1) << "editor " << editor << " edits twice at once";
    struct Done {
      int& count;
      ~Done() { --count; }
    } done{busy[editor]};
    bool line_start = true;
    for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
      for (const std::uint8_t byte : block) {
        if (byte == '!')
          throw IoError("read", "'spill'", "Input/output error");
        if (line_start)
          result.put('#');
        result.put(byte);
        line_start = byte == line_feed;
        if (byte == end_of_file_marker)
          return;
      }
    }
    if (input.input_ended())
      result.put('$');
  }
};

// An edit whose result shows a byte given the wrong position in its line:
// it writes each byte and then its position, and at the end of input '$'
// and the end's position. The positions are counted from where in its
// line the job starts, so the blocks of a long line may be edited apart.
void edit_columns(unsigned, ByteSource& input, ByteSink& result) {
  PositionCounter counter(input.line_position());
  const auto put_position = [&](Position position) {
    for (const char digit : std::to_string(position))
      result.put(static_cast<std::uint8_t>(digit));
  };
  for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
    for (const std::uint8_t byte : block) {
      result.put(byte);
      put_position(counter.update(byte));
      if (byte == end_of_file_marker)
        return;
    }
  }
  if (input.input_ended()) {
    result.put('$');
    put_position(counter.update_at_end());
  }
}

// Serves `bytes` in pieces; the read that would pass `good` gives the bytes
// before it, and every read after that fails, as a disk's bad sector does.
// As a pipe, it waits for input and tells how much is there.
class FailingReader final : public Reader {
public:
  FailingReader(const Bytes& bytes, std::size_t good, std::size_t piece, bool pipe = false)
      : bytes_(bytes), good_(good), piece_(piece), pipe_(pipe) {}
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    ++reads;
    if (at_ >= good_ && at_ < bytes_.size())
      throw IoError("read", "'disk'", "Input/output error");
    const std::size_t n = std::min({size, piece_, bytes_.size() - at_, good_ - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return n;
  }
  bool may_wait() const override { return pipe_; }
  std::size_t ready() override { return std::min(bytes_.size(), good_ + 1) - at_; }

  std::size_t reads = 0;

private:
  const Bytes& bytes_;
  std::size_t good_;
  std::size_t piece_;
  bool pipe_;
  std::size_t at_ = 0;
};

// Fails at its `fail_at`-th write, and every one after.
class FailingWriter final : public Writer {
public:
  explicit FailingWriter(std::size_t fail_at) : fail_at_(fail_at) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    if (++writes_ >= fail_at_)
      throw IoError("write", "'full'", "No space left on device");
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    sizes.push_back(size);
  }
  const Bytes& bytes() const { return bytes_; }
  std::vector<std::size_t> sizes;

private:
  std::size_t fail_at_;
  std::size_t writes_ = 0;
  Bytes bytes_;
};

struct Outcome {
  Bytes written;
  std::string error; // empty when the run ended well

  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << '"' << test::text(outcome.written) << "\", error '" << outcome.error << "'";
  }
};

// One run of the marking edit, as the programs make it.
Outcome run_once(const Bytes& input, std::size_t good, std::size_t piece, std::size_t fail_at,
                 const Plan& plan, const Sizes& sizes, bool pipe = false, std::size_t page = 4096,
                 JobStart starts = JobStart::line) {
  FailingReader reader(input, good, piece, pipe);
  Reader* reading = &reader;
  FailingWriter writer(fail_at);
  std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes));
  Pipeline pipeline =
      Pipeline::with_test_sizes(std::span(&reading, 1), writer, plan, sizes, memory, page);
  EXPECT_EQ(pipeline.start({.lines = true, .starts = starts}),
            pipe && !pipes_read_ahead && plan.read_ahead ? Plan{} : plan);
  Marking marking;
  Outcome outcome;
  try {
    if (starts == JobStart::line)
      pipeline.run_lines(marking);
    else
      pipeline.run_lines(&edit_columns);
  } catch (const IoError& error) {
    outcome.error = std::string(error.what()) + ": " + error.reason();
  }
  outcome.written = writer.bytes();
  return outcome;
}

// In the caller's thread alone, through one block of 7 bytes and a buffer
// of 5: the yardstick.
const Plan serial{};
const Sizes serial_sizes{7, 1, 5, 1};

Bytes random_lines(std::mt19937& random, bool with_errors) {
  static constexpr std::uint8_t telling[] = {10, 10, 13, 'a', 'b', ' ', 26, '!'};
  Bytes bytes(random() % 3 == 0 ? random() % 400 : random() % 60);
  const std::size_t kinds = with_errors ? 8 : (random() % 2 == 0 ? 6 : 7);
  for (std::uint8_t& byte : bytes)
    byte = telling[random() % kinds];
  return bytes;
}

// Any plan, with blocks, rings and result buffers of any size.
std::pair<Plan, Sizes> random_shape(std::mt19937& random) {
  const unsigned editors = static_cast<unsigned>(random() % (most_editors + 1));
  // Editors come with both threads; else either, both or neither.
  const bool both = random() % 4 != 0 || editors >= 2;
  const Plan plan{both || random() % 3 == 0, both || random() % 3 == 1, editors};
  return {plan,
          {1 + random() % 40, 1 + random() % Pipeline::most_blocks, 1 + random() % 40,
           std::max<std::size_t>(editors + 1, 1) + random() % 4}};
}

std::string describe(const Bytes& input, const Plan& plan, const Sizes& sizes) {
  return "input " + test::text(input) + "; read ahead " + std::to_string(plan.read_ahead) +
         ", written behind " + std::to_string(plan.write_behind) + ", editors " +
         std::to_string(plan.editors) + "; block " + std::to_string(sizes.block) + ", depth " +
         std::to_string(sizes.depth) + ", result " + std::to_string(sizes.result) + ", results " +
         std::to_string(sizes.results);
}

TEST(Pipeline, WritesWhatOneEditWrites) {
  std::mt19937 random(21);
  for (int round = 0; round < 1500; ++round) {
    const Bytes input = random_lines(random, false);
    const auto [plan, sizes] = random_shape(random);
    const std::size_t piece = 1 + random() % 50;
    const Outcome expected = run_once(input, SIZE_MAX, piece, SIZE_MAX, serial, serial_sizes);
    ASSERT_EQ(expected.error, "");
    // Pages of a few bytes, so that the carried start of a line moves the
    // bytes of a block off its memory's start.
    const std::size_t page = 1 + random() % 16;
    ASSERT_EQ(run_once(input, SIZE_MAX, piece, SIZE_MAX, plan, sizes, round % 2 == 0, page),
              expected)
        << describe(input, plan, sizes) << "; page " << page;
  }
}

// A failed read, an edit that throws and a failed write: the same bytes
// written before the same error as one edit in one thread gives.
TEST(Pipeline, FailsAsOneEditFails) {
  std::mt19937 random(22);
  for (int round = 0; round < 1500; ++round) {
    const Bytes input = random_lines(random, random() % 2 == 0);
    const auto [plan, sizes] = random_shape(random);
    const std::size_t piece = 1 + random() % 50;
    const std::size_t good = random() % 2 == 0 ? SIZE_MAX : random() % (input.size() + 1);
    const std::size_t fail_at = random() % 2 == 0 ? SIZE_MAX : 1 + random() % 30;
    // One-byte result buffers: a write for every byte, as in the yardstick.
    const Sizes one_byte{sizes.block, sizes.depth, 1, sizes.results};
    const Sizes serial_one_byte{7, 1, 1, 1};
    const Outcome expected = run_once(input, good, piece, fail_at, serial, serial_one_byte);
    const std::size_t page = 1 + random() % 16;
    ASSERT_EQ(run_once(input, good, piece, fail_at, plan, one_byte, round % 2 == 0, page), expected)
        << describe(input, plan, one_byte) << "; good " << good << ", fail at " << fail_at
        << "; page " << page;
  }
}

// Lines longer than a block, CRs inside them and the end of input after
// any byte.
Bytes random_long_lines(std::mt19937& random) {
  Bytes bytes(random() % 600);
  const auto line_feeds = 1 + random() % 100;
  for (std::uint8_t& byte : bytes) {
    const auto pick = random() % (line_feeds * 8);
    byte = pick == 0 ? line_feed : pick == 1 ? carriage_return : pick == 2 ? 26 : 'a';
  }
  if (random() % 2 == 0)
    std::replace(bytes.begin(), bytes.end(), std::uint8_t{26}, std::uint8_t{'b'});
  return bytes;
}

// Edits that may start at any byte, told where in its line: each block of
// a long line a job of its own, with the same result and the same errors
// as one edit in one thread.
TEST(Pipeline, EditsTheBlocksOfALongLineApart) {
  std::mt19937 random(23);
  for (int round = 0; round < 600; ++round) {
    const Bytes input = random_long_lines(random);
    const auto [plan, sizes] = random_shape(random);
    const Sizes one_byte{sizes.block, sizes.depth, 1, sizes.results};
    const std::size_t piece = 1 + random() % 50;
    const std::size_t good = random() % 3 != 0 ? SIZE_MAX : random() % (input.size() + 1);
    const std::size_t fail_at = random() % 3 != 0 ? SIZE_MAX : 1 + random() % 300;
    const Outcome expected = run_once(input, good, piece, fail_at, serial, {7, 1, 1, 1}, false,
                                      4096, JobStart::any_byte);
    ASSERT_EQ(run_once(input, good, piece, fail_at, plan, one_byte, round % 2 == 0,
                       1 + random() % 16, JobStart::any_byte),
              expected)
        << describe(input, plan, one_byte) << "; good " << good << ", fail at " << fail_at;
  }
}

TEST(Pipeline, StopsReadingAtTheMarker) {
  const Bytes input = test::bytes("one\r\ntwo\x1a\r\nnever read\r\n");
  // Any read past the marker fails.
  const std::size_t marker = 9;
  for (std::size_t block : {1u, 4u, 64u}) {
    const Outcome outcome =
        run_once(input, marker + 1, 1, SIZE_MAX, {true, true, 3}, {block, 4, 8, 6});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(test::text(outcome.written), "#one\r\n#two\x1a");
  }
}

// A line longer than a block costs only itself: the blocks after its LF
// are edited side by side again, and the results come in order.
TEST(Pipeline, ALongLineIsOneJobAndTheLinesAfterItAreEditedApart) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  text += std::string(1000, 'x') + "\r\n";
  for (int i = 0; i < 40; ++i)
    text += "after " + std::to_string(i) + "\n";
  const Bytes input = test::bytes(text);
  const Outcome expected = run_once(input, SIZE_MAX, 13, SIZE_MAX, serial, serial_sizes);
  for (std::size_t block : {16u, 64u, 999u, 1000u, 1002u})
    EXPECT_EQ(run_once(input, SIZE_MAX, 13, SIZE_MAX, {true, true, 4}, {block, 6, 32, 7}), expected)
        << "block " << block;
}

// Read in the caller's thread, every read is a block, as the pass would
// read it; read ahead from a pipe that gives a byte a read, a block takes
// every byte that is there, so that a hand-over costs no more than a read.
TEST(Pipeline, AReaderOfAPipeFillsItsBlockWhileBytesAreThere) {
  const Bytes input = test::bytes(std::string(25, 'x'));
  for (bool pipe : {false, pipes_read_ahead}) {
    FailingReader reader(input, SIZE_MAX - 1, 1, pipe);
    Reader* reading = &reader;
    FailingWriter writer(SIZE_MAX);
    const Sizes sizes{10, 2, 100, 2};
    std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes));
    Pipeline pipeline =
        Pipeline::with_test_sizes(std::span(&reading, 1), writer, {true, true, 0}, sizes, memory);
    pipeline.start(Intake{});
    std::vector<std::size_t> blocks;
    pipeline.run_pass([&blocks](std::span<ByteSource> in, ByteSink&) {
      for (std::span<const std::uint8_t> block; !(block = in[0].next_block()).empty();)
        blocks.push_back(block.size());
    });
    EXPECT_EQ(blocks, (std::vector<std::size_t>{10, 10, 5})) << "pipe " << pipe;
  }
}

// A file's reads land on a page's start, in every plan: the start of a line
// a block cut off is put just before the page the next read lands on.
TEST(Pipeline, ReadsLandOnAPage) {
  class RecordingReader final : public Reader {
  public:
    explicit RecordingReader(const Bytes& bytes) : bytes_(bytes) {}
    std::size_t read(std::uint8_t* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, bytes_.size() - at_);
      if (n != 0) // the read that finds the end copies nothing
        offsets.push_back(reinterpret_cast<std::uintptr_t>(buffer) % 16);
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
      at_ += n;
      return n;
    }
    std::vector<std::uintptr_t> offsets;

  private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
  };
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  const Bytes input = test::bytes(text);
  const Outcome expected = run_once(input, SIZE_MAX, 13, SIZE_MAX, serial, serial_sizes);
  for (const Plan plan : {Plan{}, Plan{true, true, 0}, Plan{true, true, 4}}) {
    RecordingReader reader(input);
    Reader* reading = &reader;
    FailingWriter writer(SIZE_MAX);
    // Blocks of 64 bytes, on pages of 16: a line of at most 10 bytes
    // carried over leaves room to read in every block.
    const Sizes sizes{64, 5, 64, 6};
    std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes) + 16);
    const std::size_t skew = 16 - reinterpret_cast<std::uintptr_t>(memory.data()) % 16 + 3;
    Pipeline pipeline = Pipeline::with_test_sizes(
        std::span(&reading, 1), writer, plan, sizes,
        std::span(memory).subspan(skew % 16, Pipeline::memory_size(1, sizes)), 16);
    pipeline.start({.lines = true});
    Marking marking;
    pipeline.run_lines(marking);
    EXPECT_EQ(test::text(writer.bytes()), test::text(expected.written)) << plan.editors;
    ASSERT_GT(reader.offsets.size(), 10u);
    EXPECT_EQ(std::count(reader.offsets.begin(), reader.offsets.end(), 0u),
              static_cast<std::ptrdiff_t>(reader.offsets.size()))
        << "editors " << plan.editors;
  }
}

// Every stage of a run starts before any reads: a plan lowered because a
// thread could not start costs no input byte.
TEST(Pipeline, ReadsNothingBeforeTheRunGoes) {
  const Bytes input = test::bytes("abc");
  FailingReader reader(input, SIZE_MAX - 1, 1, pipes_read_ahead);
  Reader* reading = &reader;
  FailingWriter writer(SIZE_MAX);
  {
    const Sizes sizes{4, 2, 4, 6};
    std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes));
    Pipeline pipeline =
        Pipeline::with_test_sizes(std::span(&reading, 1), writer, {true, true, 3}, sizes, memory);
    EXPECT_EQ(pipeline.start({.lines = true}), (Plan{true, true, 3}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(reader.reads, 0u);
}

// An edit that waits for its turn before it writes anything sees every
// earlier job's result written, and nothing after: a copy of lines that
// each begin with their own offset in the input, whose job's first line
// tells how many bytes come before it. A run that fails meanwhile ends the
// wait with its error.
struct TurnTaking {
  const FailingWriter* writer = nullptr;

  void operator()(unsigned, ByteSource& input, ByteSink& result) const {
    // A job's first block may hold less than its first line's offset.
    std::string offset;
    for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
      if (offset.size() < 6) {
        if (offset.empty())
          result.wait_for_turn();
        offset.append(block.begin(),
                      block.begin() + static_cast<std::ptrdiff_t>(
                                          std::min<std::size_t>(6 - offset.size(), block.size())));
        if (offset.size() == 6) {
          EXPECT_EQ(writer->bytes().size(), std::stoul(offset)) << offset;
        }
      }
      result.write(block.data(), block.size());
    }
  }
};

TEST(Pipeline, AnEditInItsTurnComesAfterEveryEarlierResult) {
  std::string text;
  while (text.size() < 3000) {
    // Six digits by hand: MinGW's C library knows no %zu.
    const std::string offset = std::to_string(text.size());
    text += std::string(6 - offset.size(), '0') + offset + (text.size() % 7 == 0 ? "xy\n" : "\n");
  }
  const Bytes input = test::bytes(text);
  for (const std::size_t fail_at : {SIZE_MAX, std::size_t{5}}) {
    for (const Sizes sizes : {Sizes{16, 5, 8, 9}, Sizes{40, 6, 3, 7}, Sizes{9, 2, 64, 6}}) {
      FailingReader reader(input, SIZE_MAX, 7);
      Reader* reading = &reader;
      FailingWriter writer(fail_at);
      std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes));
      // Pages of 8 bytes, so that blocks start at other places than their
      // memory's start.
      Pipeline pipeline = Pipeline::with_test_sizes(std::span(&reading, 1), writer, {true, true, 5},
                                                    sizes, memory, 8);
      ASSERT_EQ(pipeline.start({.lines = true}), (Plan{true, true, 5}));
      TurnTaking turns{&writer};
      std::string failure;
      try {
        pipeline.run_lines(turns);
      } catch (const IoError& error) {
        failure = error.what();
      }
      if (fail_at == SIZE_MAX) {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(writer.bytes(), input) << "block " << sizes.block;
      } else {
        EXPECT_EQ(failure, "cannot write 'full'") << "block " << sizes.block;
      }
    }
  }
}

// A run takes its memory for the plan it asks for, and a lowered plan lays
// itself out in that memory: no lower plan may need more.
TEST(Pipeline, ALowerPlanNeedsNoMoreMemory) {
  for (std::size_t inputs = 1; inputs <= Pipeline::most_inputs; ++inputs) {
    for (unsigned processors = 1; processors <= 16; ++processors) {
      for (const bool streams : {true, false}) {
        RunFacts facts;
        facts.inputs = inputs;
        facts.lines = inputs == 1;
        facts.size = streams ? 0 : std::uint64_t{64} << 20;
        facts.streams = streams;
        facts.processors = processors;
        for (Plan plan = plan_run(facts); plan != Plan{};) {
          const Plan lower = lowered(plan);
          EXPECT_LE(Pipeline::memory_size(inputs, lower), Pipeline::memory_size(inputs, plan))
              << "editors " << plan.editors << ", read ahead " << plan.read_ahead;
          EXPECT_LE(lower.editors, plan.editors);
          plan = lower;
        }
      }
    }
  }
}

#if !defined(_WIN32)
// Input that may never come, from a pipe: a run whose write fails must not
// wait for it. The pass that waits for a block gets the write's error, and
// the reader that waits for the pipe is woken.
TEST(Pipeline, AFailedWriteEndsARunThatWaitsForInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  for (const Plan plan : {Plan{true, true, 0}, Plan{true, true, 3}}) {
    ASSERT_EQ(::write(ends[1], "ab\r\ncd\r\n", 8), 8);
    FileReader reader(ends[0], "pipe", false);
    Reader* reading = &reader;
    FailingWriter writer(1);
    const Sizes sizes{8, 5, 2, 6};
    std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes));
    Pipeline pipeline =
        Pipeline::with_test_sizes(std::span(&reading, 1), writer, plan, sizes, memory);
    pipeline.start({.lines = true});
    std::string failure;
    try {
      Marking marking;
      pipeline.run_lines(marking);
    } catch (const IoError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, "cannot write 'full'") << "editors " << plan.editors;
  }
  ::close(ends[0]);
  ::close(ends[1]);
}
#endif

} // namespace
} // namespace linewright
