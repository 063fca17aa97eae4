#ifndef LINEWRIGHT_FRAME_LINE_JOBS_H
#define LINEWRIGHT_FRAME_LINE_JOBS_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "frame/line_pass.h"

namespace linewright {

/// Runs a line pass on worker threads, several stretches of whole lines at
/// once. The caller's thread cuts the input into stretches that end just
/// after an LF, each copied into a slot of its own; a worker edits a
/// stretch into its slot's result memory; the results go to the result
/// sink strictly in the input's order, each written by whichever thread
/// finds it next in turn. A stretch whose result outgrows its memory waits
/// for its turn and then writes as it goes. A line longer than a stretch
/// ends the cutting: the rest of the input goes through one edit in the
/// caller's thread, as without workers. The end-of-file marker ends the
/// input at once, and no byte after it is read.
///
/// Errors come as they would from one edit: the stretch that a failed read
/// breaks off is edited (all of it that was read, with no end of input),
/// and the read's error thrown once every earlier result is written. A
/// failed write, or an edit that throws, is thrown after every result
/// before it is written; no result after it is.
class LineJobs final : public LineRunner {
public:
  static constexpr unsigned most_workers = most_line_workers;
  static constexpr std::size_t most_slots = 8;

  struct Shape {
    std::size_t stretch; // the most input bytes of a stretch
    std::size_t result;  // result memory of a slot
    unsigned workers;    // 1 to most_workers
    std::size_t slots;   // 2 to most_slots
  };

  /// The memory `shape` needs.
  static std::size_t memory_size(const Shape& shape) {
    return shape.slots * (shape.stretch + shape.result);
  }

  /// `memory` holds memory_size(shape) bytes and must outlive the stage.
  LineJobs(std::span<std::uint8_t> memory, const Shape& shape);
  LineJobs(const LineJobs&) = delete;
  LineJobs& operator=(const LineJobs&) = delete;
  /// Stops the workers and joins them.
  ~LineJobs() override;

  /// Starts the workers; false when one cannot be started: then none runs.
  bool start();

  unsigned workers() const override { return shape_.workers; }
  /// Once a stage.
  void run(LinePass& pass, ByteSource& input, ByteSink& result) override;

private:
  struct Slot {
    std::span<std::uint8_t> input;
    std::span<std::uint8_t> result;
    std::size_t size = 0;    // input bytes
    bool last = false;       // the input ends with the stretch
    bool done = false;       // edited
    std::size_t written = 0; // result bytes in memory once it is edited
    std::exception_ptr error;
  };
  class Outlet;

  void work(unsigned worker);
  void edit(unsigned worker, std::uint64_t number);
  // With the lock held: writes out, in order, the results of the stretches
  // that are edited, unless another thread is writing.
  void write_edited(std::unique_lock<std::mutex>& lock);
  // With the lock held and no other thread writing: writes `bytes` with the
  // lock let go. A failed write, or else `error`, stops every later write;
  // returns it.
  std::exception_ptr write_in_turn(std::unique_lock<std::mutex>& lock,
                                   std::span<const std::uint8_t> bytes, std::exception_ptr error);
  // In a stretch's edit, when its result memory is full: waits for its
  // turn and writes the `size` bytes.
  void write_early(std::uint64_t number, std::size_t size);
  void dispatch(std::uint64_t number, std::size_t size, bool last);
  void wait_until_written(std::unique_lock<std::mutex>& lock);
  void stop();
  Slot& slot(std::uint64_t number) { return slots_[number % shape_.slots]; }

  Shape shape_;
  std::array<std::thread, most_workers> threads_;
  LinePass* pass_ = nullptr;
  ByteSink* result_ = nullptr;

  std::mutex mutex_;
  std::condition_variable queued_;   // a stretch to edit, or stop
  std::condition_variable progress_; // a stretch edited or written
  std::array<Slot, most_slots> slots_;
  std::uint64_t dispatched_ = 0; // stretches cut
  std::uint64_t taken_ = 0;      // stretches a worker took on
  std::uint64_t written_ = 0;    // results written, or passed over
  bool writing_ = false;         // a thread writes to the result sink
  bool failed_ = false;          // nothing more is written
  std::exception_ptr error_;     // why
  bool stopping_ = false;
};

} // namespace linewright

#endif
