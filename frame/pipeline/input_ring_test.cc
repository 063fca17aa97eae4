#include "frame/pipeline/input_ring.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/text/dos_text.h"
#include "tests/support/memory_io.h"
#include "tests/support/test_support.h"

namespace linewright {
namespace {

using test::Bytes;

struct Taken {
  Bytes bytes;                          // every job's, in order
  std::vector<std::size_t> starts;      // where each job starts in them
  std::vector<std::int64_t> positions;  // where in its line, as the job says
  std::vector<std::size_t> blocks;      // blocks each job took
  bool went_on_after_line_feed = false; // a job went on past a block with an LF
  std::size_t block_start = 0;
};

// Reads `input` ahead into a ring of `depth` blocks of `block` bytes, in
// pieces of `piece`, each block ending after its last LF, and takes its
// jobs one by one in this thread.
Taken take_every_job(const Bytes& input, std::size_t block, std::size_t depth, std::size_t piece,
                     bool any_byte) {
  RunState run;
  test::MemoryReader reader(input, piece);
  std::vector<std::uint8_t> memory(block * depth);
  InputRing ring(run);
  ring.read_from(reader);
  ring.lay_out(memory, block, depth, 1 + piece % 5);
  ring.read_as({true, true, any_byte, true});
  std::thread reading([&] { ring.read_ahead(); });
  run.begun = true;
  ring.notify_all();
  Taken taken;
  for (std::uint64_t expected = 0; const auto job = ring.take_job(); ++expected) {
    EXPECT_EQ(job->number, expected);
    taken.starts.push_back(taken.bytes.size());
    InputRing::JobSource source(ring, job->first, job->position);
    taken.positions.push_back(source.line_position());
    std::size_t blocks = 0;
    for (std::span<const std::uint8_t> bytes; !(bytes = source.next_block()).empty(); ++blocks) {
      // The job went on past the block before: it held no LF.
      if (blocks != 0)
        taken.went_on_after_line_feed |=
            std::find(taken.bytes.begin() + static_cast<std::ptrdiff_t>(taken.block_start),
                      taken.bytes.end(), line_feed) != taken.bytes.end();
      taken.block_start = taken.bytes.size();
      taken.bytes.insert(taken.bytes.end(), bytes.begin(), bytes.end());
    }
    taken.blocks.push_back(blocks);
  }
  reading.join();
  return taken;
}

Bytes random_input(std::mt19937& random) {
  static constexpr std::uint8_t telling[] = {10, 13, 'a', 'a', 'a', 'b'};
  Bytes bytes(random() % 200);
  for (std::uint8_t& byte : bytes)
    byte = telling[random() % sizeof telling];
  return bytes;
}

// A job of whole lines: it ends just after an LF (but at the input's
// end), and the bytes after the cut come first in the next block, so that
// the jobs together are the input. A job goes on into the next block only
// from a block with no LF, inside a line longer than a block.
TEST(InputRing, CutsBlocksAfterTheirLastLineFeedAndCarriesTheRest) {
  std::mt19937 random(31);
  for (int round = 0; round < 400; ++round) {
    const Bytes input = random_input(random);
    const std::size_t block = 1 + random() % 24;
    const std::size_t depth = 1 + random() % InputRing::most_blocks;
    const Taken taken = take_every_job(input, block, depth, 1 + random() % 30, false);
    ASSERT_EQ(test::text(taken.bytes), test::text(input)) << "block " << block;
    EXPECT_FALSE(taken.went_on_after_line_feed) << test::text(input) << ", block " << block;
    for (std::size_t i = 0; i < taken.starts.size(); ++i) {
      const std::size_t end = i + 1 < taken.starts.size() ? taken.starts[i + 1] : input.size();
      const auto first = input.begin() + static_cast<std::ptrdiff_t>(taken.starts[i]);
      const auto last = input.begin() + static_cast<std::ptrdiff_t>(end);
      if (end != input.size()) {
        EXPECT_EQ(*(last - 1), line_feed) << "job " << i << " of " << test::text(input);
      }
      if (i + 1 < taken.starts.size()) {
        EXPECT_NE(first, last) << "job " << i << " is empty, and not the last";
      }
      EXPECT_EQ(taken.positions[i], 0);
    }
  }
}

// Jobs that start at any byte: a block with no LF is a job of its own,
// told where in its line it starts (the bytes since the last CR or LF).
TEST(InputRing, TellsAJobThatStartsInsideALineWhereItIs) {
  std::mt19937 random(32);
  for (int round = 0; round < 400; ++round) {
    const Bytes input = random_input(random);
    const Taken taken =
        take_every_job(input, 1 + random() % 24, 1 + random() % 4, 1 + random() % 30, true);
    ASSERT_EQ(taken.bytes, input);
    for (std::size_t i = 0; i < taken.starts.size(); ++i) {
      std::int64_t position = 0;
      for (std::size_t at = 0; at < taken.starts[i]; ++at)
        position = input[at] == line_feed || input[at] == carriage_return ? 0 : position + 1;
      EXPECT_EQ(taken.positions[i], position) << "job " << i << " of " << test::text(input);
      EXPECT_LE(taken.blocks[i], 1u);
    }
  }
}

// Serves `good` bytes in pieces of 3, then fails.
class BadSector final : public Reader {
public:
  explicit BadSector(std::size_t good) : good_(good) {}
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    if (at_ == good_)
      throw std::runtime_error("bad sector");
    const std::size_t n = std::min<std::size_t>({size, 3, good_ - at_});
    std::fill_n(buffer, n, 'x');
    at_ += n;
    return n;
  }

private:
  std::size_t good_;
  std::size_t at_ = 0;
};

// Read in the job's own thread, a failed read comes after every byte read
// before it, and ends the job, not the input.
TEST(InputRing, AReadErrorComesAfterItsBytes) {
  for (const std::size_t good : {0u, 1u, 7u, 8u, 20u}) {
    RunState run;
    BadSector reader(good);
    std::vector<std::uint8_t> memory(8 * 2);
    InputRing ring(run);
    ring.read_from(reader);
    ring.lay_out(memory, 8, 1, 1);
    run.begun = true;
    InputRing::JobSource source(ring, 0);
    std::size_t bytes = 0;
    std::string error;
    try {
      for (std::span<const std::uint8_t> block; !(block = source.next_block()).empty();)
        bytes += block.size();
    } catch (const std::runtime_error& thrown) {
      error = thrown.what();
    }
    EXPECT_EQ(bytes, good);
    EXPECT_EQ(error, "bad sector") << "after " << good;
    EXPECT_FALSE(source.input_ended());
  }
}

} // namespace
} // namespace linewright
