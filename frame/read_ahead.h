#ifndef LINEWRIGHT_FRAME_READ_AHEAD_H
#define LINEWRIGHT_FRAME_READ_AHEAD_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "frame/byte_source.h"
#include "frame/platform.h"

namespace linewright {

/// Reads an input ahead of the pass into a ring of blocks, on a thread of
/// its own, in order, while the pass works on the block it holds. The pass
/// gets the blocks strictly in order, each exactly as the reads gave it,
/// so that it sees what it would see reading in its own thread: a read
/// that fails after some bytes hands those bytes on, and its error comes
/// with the next block. The input ends at the first read that gives
/// nothing or fails; nothing is read past it.
class ReadAhead final : public BlockFeed {
public:
  static constexpr std::size_t most_blocks = 8;

  struct Shape {
    std::size_t block; // bytes of each block
    std::size_t depth; // blocks in the ring, 1 to most_blocks
  };

  /// `memory` holds depth * block bytes and must outlive the stage.
  ReadAhead(Reader& reader, std::span<std::uint8_t> memory, const Shape& shape);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  /// Stops the thread, waking it when it waits for input, and joins it.
  ~ReadAhead() override;

  /// Starts the thread, which reads nothing until go(). False when it
  /// cannot be started: then the caller reads in its own thread instead,
  /// and no byte of the input has been taken.
  bool start();

  /// Lets the thread read, once every stage of the run has started.
  void go();

  /// Ends the run early for `error` (a write that failed, say): the pass
  /// gets it at its next block, or at once when it waits for one, and a
  /// read that waits for input is woken. Any thread may call it.
  void abandon(std::exception_ptr error);

  std::span<const std::uint8_t> next_block() override;
  bool next_would_wait() override;

private:
  struct Slot {
    bool full = false; // read in, for the pass to take
    std::size_t size = 0;
    std::exception_ptr error; // comes after the slot's bytes, if it has any
  };

  void read_in_order();
  // Fills `memory` with what one read gives, and for a pipe or a terminal
  // what more is there to read without waiting; sets `error` when a read
  // failed. False when woken while waiting for input.
  bool fill(std::uint8_t* memory, std::size_t& size, std::exception_ptr& error);
  Slot& slot_of(std::uint64_t number) { return slots_[number % shape_.depth]; }
  std::uint8_t* memory_of(std::uint64_t number) {
    return memory_.data() + (number % shape_.depth) * shape_.block;
  }
  // True when block `number` may be read into its slot: the pass has given
  // back the block that had it before.
  bool may_read(std::uint64_t number) const { return number < given_back_ + shape_.depth; }
  void stop();

  Reader& reader_;
  std::span<std::uint8_t> memory_;
  Shape shape_;
  platform::Waker waker_;
  std::thread thread_;
  bool ended_ = false; // the thread has read the end of input

  std::mutex mutex_;
  std::condition_variable filled_; // a block came in, or the run was abandoned
  std::condition_variable freed_;  // the pass gave a block back, go, or stop
  std::array<Slot, most_blocks> slots_;
  std::uint64_t next_to_hand_ = 0; // the next block the pass gets
  std::uint64_t given_back_ = 0;   // blocks before this one are given back
  std::uint64_t end_ = UINT64_MAX; // the pass gets no block from this one on
  std::exception_ptr late_error_;  // the failed read that ended the input
  std::exception_ptr abandoned_;   // why the run ends early
  bool going_ = false;
  bool stopping_ = false;
};

} // namespace linewright

#endif
