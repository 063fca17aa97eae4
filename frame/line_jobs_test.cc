#include "frame/line_jobs.h"

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/dos_text.h"
#include "frame/io_error.h"
#include "frame/write_behind.h"
#include "tests/support/memory_io.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::Bytes;

// A line pass whose result shows a stretch cut anywhere but after an LF,
// an end of input edited where there is none, and bytes out of order: it
// writes '#' at every line's start, then the line, and '$' at the end of
// input. It throws at '!' and stops after the marker, which it writes.
// Each worker counts its edits, so that two at once on one state show.
class MarkingPass final : public LinePass {
public:
  void edit(unsigned worker, ByteSource& input, ByteSink& result, bool last) override {
    EXPECT_LT(worker, busy_.size());
    const Busy busy(busy_[worker]);
    EXPECT_EQ(busy_[worker], 1) << "worker " << worker << " edits twice at once";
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
    if (last)
      result.put('$');
  }

private:
  struct Busy {
    explicit Busy(int& count) : count_(count) { ++count_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy() { --count_; }
    int& count_;
  };

  std::array<int, LineJobs::most_workers> busy_{};
};

// Fails once `good` bytes are read, as a disk does.
class FailingReader final : public Reader {
public:
  FailingReader(const Bytes& bytes, std::size_t good, std::size_t piece)
      : bytes_(bytes), good_(good), piece_(piece) {}
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    if (at_ >= good_ && at_ < bytes_.size())
      throw IoError("read", "'disk'", "Input/output error");
    const std::size_t n = std::min({size, piece_, bytes_.size() - at_, good_ - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return n;
  }

private:
  const Bytes& bytes_;
  std::size_t good_;
  std::size_t piece_;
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
  }
  const Bytes& bytes() const { return bytes_; }

private:
  std::size_t fail_at_;
  std::size_t writes_ = 0;
  Bytes bytes_;
};

struct Outcome {
  Bytes written;
  std::string error; // empty when the run ended well

  bool operator==(const Outcome&) const = default;
};

// One run as the programs make it: the result written behind, the error
// caught, and what the sink holds written after a failed read.
Outcome run_once(const Bytes& input, std::size_t good, std::size_t piece, std::size_t fail_at,
                 const std::optional<LineJobs::Shape>& shape) {
  FailingReader reader(input, good, piece);
  std::vector<std::uint8_t> block(7);
  ByteSource source(reader, block);
  FailingWriter writer(fail_at);
  std::vector<std::uint8_t> ring(3 * 5);
  WriteBehind behind(writer, ring, 5, 3);
  EXPECT_TRUE(behind.start());
  ByteSink sink(behind);
  MarkingPass pass;
  LinesInOrder in_order;
  std::vector<std::uint8_t> memory(shape ? LineJobs::memory_size(*shape) : 0);
  std::optional<LineJobs> jobs;
  LineRunner* lines = &in_order;
  if (shape) {
    jobs.emplace(memory, *shape);
    EXPECT_TRUE(jobs->start());
    lines = &*jobs;
  }
  Outcome outcome;
  try {
    lines->run(pass, source, sink);
    sink.finish();
  } catch (const IoError& error) {
    outcome.error = std::string(error.what()) + ": " + error.reason();
    if (!sink.failed()) {
      try {
        sink.finish();
      } catch (const IoError& later) {
        outcome.error = std::string(later.what()) + ": " + later.reason();
      }
    }
  }
  outcome.written = writer.bytes();
  return outcome;
}

Bytes random_lines(std::mt19937& random, bool with_errors) {
  static constexpr std::uint8_t telling[] = {10, 10, 13, 'a', 'b', ' ', 26, '!'};
  Bytes bytes(random() % 3 == 0 ? random() % 400 : random() % 60);
  const std::size_t kinds = with_errors ? 8 : (random() % 2 == 0 ? 6 : 7);
  for (std::uint8_t& byte : bytes)
    byte = telling[random() % kinds];
  return bytes;
}

LineJobs::Shape random_shape(std::mt19937& random) {
  return {1 + random() % 40, 1 + random() % 40, 1 + static_cast<unsigned>(random() % 4),
          2 + random() % 7};
}

std::string describe(const Bytes& input, const LineJobs::Shape& shape) {
  return "input " + test::text(input) + "; stretch " + std::to_string(shape.stretch) + ", result " +
         std::to_string(shape.result) + ", workers " + std::to_string(shape.workers) + ", slots " +
         std::to_string(shape.slots);
}

TEST(LineJobs, WritesWhatOneEditWrites) {
  std::mt19937 random(21);
  for (int round = 0; round < 1500; ++round) {
    const Bytes input = random_lines(random, false);
    const LineJobs::Shape shape = random_shape(random);
    const std::size_t piece = 1 + random() % 50;
    const Outcome expected = run_once(input, SIZE_MAX, piece, SIZE_MAX, std::nullopt);
    ASSERT_EQ(expected.error, "");
    ASSERT_EQ(run_once(input, SIZE_MAX, piece, SIZE_MAX, shape), expected)
        << describe(input, shape);
  }
}

// A failed read, an edit that throws and a failed write: the same bytes
// written before the same error as one edit gives.
TEST(LineJobs, FailsAsOneEditFails) {
  std::mt19937 random(22);
  for (int round = 0; round < 1500; ++round) {
    const Bytes input = random_lines(random, random() % 2 == 0);
    const LineJobs::Shape shape = random_shape(random);
    const std::size_t piece = 1 + random() % 50;
    const std::size_t good = random() % 2 == 0 ? SIZE_MAX : random() % (input.size() + 1);
    const std::size_t fail_at = random() % 2 == 0 ? SIZE_MAX : 1 + random() % 30;
    const Outcome expected = run_once(input, good, piece, fail_at, std::nullopt);
    ASSERT_EQ(run_once(input, good, piece, fail_at, shape), expected)
        << describe(input, shape) << "; good " << good << ", fail at " << fail_at;
  }
}

TEST(LineJobs, StopsReadingAtTheMarker) {
  const Bytes input = test::bytes("one\r\ntwo\x1a\r\nnever read\r\n");
  // Any read past the marker fails.
  const std::size_t marker = 9;
  for (std::size_t stretch : {1u, 4u, 64u}) {
    const Outcome outcome = run_once(input, marker + 1, 1, SIZE_MAX, {{stretch, 8, 2, 3}});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(test::text(outcome.written), "#one\r\n#two\x1a");
  }
}

} // namespace
} // namespace linewright
