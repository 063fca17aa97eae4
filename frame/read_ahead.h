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

/// Reads an input ahead of the pass into a ring of blocks, on threads of its
/// own, while the pass works on the block it holds. A positional reader (a
/// regular file) is read by several threads at once, each block at its own
/// offset; any other by one thread, in order. Either way the pass gets the
/// blocks strictly in order, and the input ends at the first block that
/// comes back empty, or short from a positional reader, or failed: nothing
/// read past it is used, and a failed block throws its IoError to the pass.
class ReadAhead final : public BlockFeed {
public:
  static constexpr std::size_t most_blocks = 8;
  static constexpr unsigned most_threads = 4;

  struct Shape {
    std::size_t block; // bytes of each block
    std::size_t depth; // blocks in the ring, 1 to most_blocks
    unsigned threads;  // positional readers, 1 to most_threads
  };

  /// `memory` holds depth * block bytes and must outlive the stage.
  ReadAhead(Reader& reader, std::span<std::uint8_t> memory, const Shape& shape);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  /// Stops the threads, waking one that waits for input, and joins them.
  ~ReadAhead() override;

  /// Starts the threads before the first block is asked for. False when
  /// one cannot be started: then none runs, and the caller reads in its own
  /// thread instead.
  bool start();

  std::span<const std::uint8_t> next_block() override;

private:
  struct Slot {
    bool full = false; // read in, for the pass to take
    std::size_t size = 0;
    std::exception_ptr error;
  };

  void read_at_offsets();
  void read_in_order();
  // Reads block `number` into its slot with the lock let go, and tells the
  // pass; returns the slot, with the lock held again.
  template <typename Read>
  const Slot& take_in(std::unique_lock<std::mutex>& lock, std::uint64_t number, Read read);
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
  bool positional_;
  platform::Waker waker_;
  std::array<std::thread, most_threads> threads_;

  std::mutex mutex_;
  std::condition_variable filled_; // a block came in, or the end
  std::condition_variable freed_;  // the pass gave a block back, or stop
  std::array<Slot, most_blocks> slots_;
  std::uint64_t next_to_read_ = 0; // the next block a reader takes on
  std::uint64_t next_to_hand_ = 0; // the next block the pass gets
  std::uint64_t given_back_ = 0;   // blocks before this one are given back
  std::uint64_t end_ = UINT64_MAX; // no block from this one on is read
  bool stopping_ = false;
};

} // namespace linewright

#endif
