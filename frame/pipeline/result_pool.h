#ifndef LINEWRIGHT_FRAME_PIPELINE_RESULT_POOL_H
#define LINEWRIGHT_FRAME_PIPELINE_RESULT_POOL_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>

#include "frame/io/byte_sink.h"
#include "frame/pipeline/input_ring.h"
#include "frame/pipeline/plan.h"
#include "frame/pipeline/run_state.h"

namespace linewright {

/// The run's result buffers and their lock: each job takes buffers, writes
/// its result into them and hands them on, and the writer writes them in
/// the jobs' order, each job's in the order it handed them, and frees them.
/// Jobs are numbered from 0 in the input's order; an editor waits for a
/// buffer apart from the others, to be woken only when one is there for it.
class ResultPool {
public:
  static constexpr std::size_t most_buffers = most_editors + 8;
  using Lock = std::unique_lock<std::mutex>;

  class JobOutlet;

  /// Writes through `writer` and fails `run`, and once the run has failed
  /// wakes every thread that waits on `inputs` (InputRing::wake_all), with
  /// the pool's lock held. Everything named here must outlive the pool.
  ResultPool(Writer& writer, RunState& run, std::span<InputRing> inputs)
      : writer_(writer), run_(run), inputs_(inputs) {}
  ResultPool(const ResultPool&) = delete;
  ResultPool& operator=(const ResultPool&) = delete;

  /// Lays `count` buffers of `size` bytes out in `memory`, which holds
  /// them. Before the run begins.
  void lay_out(std::span<std::uint8_t> memory, std::size_t size, std::size_t count);
  /// With `on_thread`, a writer thread runs write_behind(); else a buffer
  /// handed on is written at once in the thread that hands it. Before the
  /// run begins.
  void write_on_thread(bool on_thread) { writes_on_thread_ = on_thread; }

  /// The writer thread's work: writes the buffers in order as they are
  /// handed on, until the run stops.
  void write_behind();
  /// Waits until the first `jobs` jobs are written, or the run has failed,
  /// and throws its failure.
  void finish(std::uint64_t jobs);
  /// Wakes every thread that waits on the pool, to look at the run again.
  void notify_all();

private:
  struct Buffer {
    bool taken = false;    // a job's or the writer's, not free
    bool to_write = false; // handed on to the writer
    bool job_end = false;  // its job's last
    std::uint64_t job = 0;
    std::size_t sequence = 0; // which of its job's buffers
    std::size_t size = 0;     // bytes handed on
    std::exception_ptr error; // its job's own, after its bytes
  };

  // An editor that waits for a buffer.
  struct WaitingEditor {
    bool waiting = false;
    bool woken_up = false; // told of a buffer, not yet awake
    std::uint64_t job = 0; // the job it wants a buffer for
    std::condition_variable woken;
  };

  std::uint8_t* memory_of(std::size_t index) const { return memory_.data() + index * size_; }

  // A buffer for job `job` of `editor`, waiting for one; throws the run's
  // failure.
  std::size_t take(unsigned editor, std::uint64_t job, Lock& lock);
  // Whether `job` may take a buffer now.
  bool may_take(std::uint64_t job) const { return free_ >= (job == writing_job_ ? 1u : 2u); }
  // The waiting editor to wake for a free buffer, that of the earliest job,
  // marked woken up, or none.
  WaitingEditor* next_to_wake();
  // Hands buffer `index` on to the writer, the `sequence`-th of its job,
  // with `size` bytes; written at once when no writer thread runs. Throws
  // the run's failure unless it is the job's last.
  void hand_on(std::size_t index, std::size_t sequence, std::size_t size, bool job_end, Lock& lock);
  // The buffer of `job` with `sequence` handed on to the writer, or count_.
  std::size_t handed_on(std::uint64_t job, std::size_t sequence) const;
  // Writes the next buffers in order, if they are handed on; false when
  // none is.
  bool write_next(Lock& lock);
  // Makes `error` the run's failure, unless it has one, and wakes every
  // thread that waits.
  void fail(const std::exception_ptr& error, Lock& lock);
  void notify_all_held();

  Writer& writer_;
  RunState& run_;
  std::span<InputRing> inputs_;
  // Set before the run begins, only read after.
  std::span<std::uint8_t> memory_;
  std::size_t size_ = 1;  // bytes of a buffer
  std::size_t count_ = 1; // buffers
  bool writes_on_thread_ = false;

  // The pool's lock. Who holds it may take an input's lock, never the other
  // way round. Every field below is guarded by it.
  std::mutex mutex_;
  std::condition_variable buffer_handed_;  // a buffer was handed on to the writer
  std::condition_variable buffer_written_; // a buffer was written: the writer moved on
  std::array<Buffer, most_buffers> buffers_;
  std::array<WaitingEditor, most_editors> waiting_; // by editor
  // Every job before it is written: the writer writes this job's buffers.
  std::uint64_t writing_job_ = 0;
  std::size_t writing_sequence_ = 0; // the next of its buffers to write
  // Buffers not taken. One is always kept for the job being written: a
  // later job takes one only while two are free, so the job the writer
  // waits for can always go on.
  std::size_t free_ = 0;
};

/// A job's result buffers, as its sink sees them.
class ResultPool::JobOutlet final : public BlockOutlet {
public:
  /// Takes the job's first buffer, waiting for one; throws the run's failure.
  JobOutlet(ResultPool& pool, unsigned editor, std::uint64_t job);
  JobOutlet(const JobOutlet&) = delete;
  JobOutlet& operator=(const JobOutlet&) = delete;

  std::span<std::uint8_t> first_buffer() override { return buffer(); }
  std::span<std::uint8_t> hand_over(std::size_t size) override;
  // The writer moves on to a job only once every earlier one is written,
  // and tells each step; a failure is set before it would move on.
  void wait_for_turn() override;

  /// Hands on the job's last buffer, with `size` bytes, and the error the
  /// job ended with, if it did; nothing when the job holds none, the run
  /// having failed.
  void finish(std::size_t size, const std::exception_ptr& error);

private:
  static constexpr std::size_t none = most_buffers;

  std::span<std::uint8_t> buffer() const { return {pool_.memory_of(index_), pool_.size_}; }

  ResultPool& pool_;
  unsigned editor_;
  std::uint64_t job_;
  std::size_t index_ = none; // the buffer it writes into, or none
  std::size_t sequence_ = 0; // which of the job's buffers that is
};

} // namespace linewright

#endif
