#ifndef LINEWRIGHT_FRAME_PIPELINE_INPUT_RING_H
#define LINEWRIGHT_FRAME_PIPELINE_INPUT_RING_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/io/platform.h"
#include "frame/pipeline/plan.h"
#include "frame/pipeline/run_state.h"

namespace linewright {

/// One input's ring of blocks and its lock. The reader reads the input
/// into the blocks in turn, each once it is given back; when the ring
/// reads whole lines, each block ends just after its last LF, and the
/// bytes after it are carried to the front of the next. Jobs take the
/// blocks in order: a job is a block, or the blocks of a line longer than
/// a block, and is numbered from 0 in the input's order.
class InputRing {
public:
  static constexpr std::size_t most_blocks = most_editors + 4;
  using Lock = std::unique_lock<std::mutex>;

  /// How the ring is read: decided once for the run (Pipeline::start()).
  struct Reading {
    bool on_thread = false;      // a reader thread reads ahead: else each job's source reads
    bool whole_lines = false;    // each block ends just after its last LF
    bool any_byte = false;       // with whole lines: a block with no LF is a job of its own
    bool ends_at_marker = false; // nothing after the end-of-file marker is read
  };

  /// A job, as an editor takes it.
  struct Job {
    std::uint64_t number = 0;
    std::uint64_t first = 0;   // its first block
    std::int64_t position = 0; // where in its line that block's first byte is
  };

  class JobSource;

  explicit InputRing(RunState& run) : run_(run) {}
  InputRing(const InputRing&) = delete;
  InputRing& operator=(const InputRing&) = delete;

  /// The input is read from `reader`, which must outlive the ring.
  void read_from(Reader& reader) { reader_ = &reader; }
  /// Lays `depth` blocks of `block` bytes out in `memory`, which holds
  /// them; reads land on a multiple of `page` bytes where a block leaves
  /// room. Before the run begins.
  void lay_out(std::span<std::uint8_t> memory, std::size_t block, std::size_t depth,
               std::size_t page);
  /// The ring is read as `reading` says. Before the run begins.
  void read_as(const Reading& reading);

  /// Readies the reader to be read ahead on a thread: one that may wait
  /// long for input must be wakeable. False where the system gives no way.
  bool make_wakeable();
  /// Wakes a reader that waits for a pipe or a terminal to be readable.
  void wake_reader();
  void close_waker() { platform::close_waker(waker_); }

  /// The reader thread's work: once the run begins, reads every block in
  /// turn, until the input ends or the run stops or fails.
  void read_ahead();
  /// The next job for an editor, waiting for one; none once every job is
  /// taken and the input has ended, or the editors stop, or the run does.
  std::optional<Job> take_job();
  /// The jobs whose first block is read in.
  std::uint64_t jobs_found();
  /// Wakes every thread that waits on the ring, to look at the run again.
  /// Takes the ring's lock: the caller holds none, or the result pool's.
  void notify_all();
  /// Once the run has failed or stops: wakes the threads that wait on any
  /// of `rings`, then their readers that wait for a pipe or a terminal to
  /// be readable. Takes each ring's lock in turn, as notify_all() does.
  static void wake_all(std::span<InputRing> rings);

private:
  struct Block {
    std::size_t start = 0;    // where its bytes begin in its memory
    std::size_t size = 0;     // bytes handed on, up to the cut
    bool full = false;        // read in and not yet given back: the reader waits for it
    bool continues = false;   // its job goes on into the next block; never an empty block's
    bool last = false;        // the input ends with it
    std::exception_ptr error; // comes after its bytes
  };

  std::uint8_t* memory_of(std::uint64_t number) const {
    return memory_.data() + (number % depth_) * block_;
  }
  Block& block(std::uint64_t number) { return blocks_[number % depth_]; }

  // Where the bytes of a block whose memory is at `base` begin, so that a
  // read after `carry` bytes carried over lands on a page; 0 when the
  // block would keep no room to read in.
  std::size_t read_start(const std::uint8_t* base, std::size_t carry) const;
  // The reader's step: reads the next block, with the lock let go while it
  // reads. False when the run stops or fails, or when woken waiting for
  // input.
  bool read_block(Lock& lock);
  // Fills `memory` past `size`, up to `room` bytes, with what a read
  // gives, and from a pipe or a terminal what more is there now; false when
  // woken while waiting.
  bool fill(std::uint8_t* memory, std::size_t& size, std::size_t room, std::exception_ptr& error);

  RunState& run_;
  // Set before the run begins, only read after.
  Reader* reader_ = nullptr;
  Reading reading_;
  std::span<std::uint8_t> memory_;
  std::size_t block_ = 1; // bytes of a block
  std::size_t depth_ = 1; // blocks in the ring
  std::size_t page_ = 1;
  platform::Waker waker_; // made before the reader thread starts

  // Only the reading thread (the reader's, or a job's source's) touches
  // these, with the lock or without.
  std::int64_t position_ = 0; // where in its line the next block starts
  std::size_t carry_ = 0;     // bytes after the last cut, for the next block
  bool at_end_ = false;       // a read gave the end of input, or the marker came

  // The ring's lock, apart from the result pool's (one lock for both was
  // slower: bench/FIGURES.md): who holds it takes no other. Every field
  // below is guarded by it.
  std::mutex mutex_;
  std::condition_variable read_in_;   // a block was read
  std::condition_variable job_ready_; // a job's first block was read, or the last block
  std::condition_variable freed_;     // a block was given back, or the run begins or ends
  // Block n of the input is blocks_[n % depth_]; it is read only once the
  // block depth_ before it is given back.
  std::array<Block, most_blocks> blocks_;
  // Job j starts at job_starts_[j % most_blocks] for taken_ <= j < jobs_:
  // a job not yet taken holds its first block full, so no more than
  // depth_ of them wait.
  std::array<Job, most_blocks> job_starts_{};
  std::uint64_t read_ = 0;  // blocks read in
  std::uint64_t jobs_ = 0;  // jobs whose first block is read in
  std::uint64_t taken_ = 0; // jobs taken by an editor; taken_ <= jobs_
  bool continues_ = false;  // the last block read goes on into the next
  bool ended_ = false;      // nothing more is read
};

/// A job's blocks, in order, as its pass reads them: straight from the
/// ring, each given back when the next is asked for. The job ends with
/// the first block that does not go on into the next, as the reader
/// decided.
class InputRing::JobSource final : public BlockFeed {
public:
  JobSource(InputRing& ring, std::uint64_t first, std::int64_t position = 0)
      : ring_(ring), next_(first), position_(position) {}
  JobSource(const JobSource&) = delete;
  JobSource& operator=(const JobSource&) = delete;
  ~JobSource() override;

  std::span<const std::uint8_t> next_block() override;
  bool input_ended() const override { return ended_input_; }
  std::int64_t line_position() const override { return position_; }

private:
  // Gives back the block held, under the ring's lock: the job ends with it
  // unless it goes on into the next. The reader is woken once the lock is
  // let go.
  void give_back();

  InputRing& ring_;
  std::uint64_t next_;    // the next block to take
  std::int64_t position_; // where in its line the job starts
  bool holding_ = false;  // holds block next_ - 1
  bool ended_ = false;    // the job has ended: no more blocks
  bool ended_input_ = false;
  std::exception_ptr error_; // the job's read error, thrown once its bytes are given
};

} // namespace linewright

#endif
