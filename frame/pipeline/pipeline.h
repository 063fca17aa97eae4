#ifndef LINEWRIGHT_FRAME_PIPELINE_PIPELINE_H
#define LINEWRIGHT_FRAME_PIPELINE_PIPELINE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/io/platform.h"
#include "frame/pipeline/function_ref.h"
#include "frame/pipeline/input_ring.h"
#include "frame/pipeline/plan.h"
#include "frame/pipeline/result_pool.h"
#include "frame/pipeline/run_state.h"

namespace linewright {

/// A pass over every input of a program: reads `inputs` and writes
/// `result`. It may throw IoError.
using InputsPass = FunctionRef<void(std::span<ByteSource> inputs, ByteSink& result)>;

/// A line program's edit: edits `input` into `result` with the state of
/// its editor `editor`, one of the plan's. `input` ends at the end of the
/// input or just after an LF, and says which. It may throw IoError.
using LineEdit = FunctionRef<void(unsigned editor, ByteSource& input, ByteSink& result)>;

/// What a line program's edit can start at.
enum class JobStart {
  /// A line's start only: a line longer than a block is one job.
  line,
  /// Any byte, told where in its line it is (ByteSource::line_position):
  /// the edit of a line keeps no state but its position, and the blocks of
  /// a long line are edited side by side too.
  any_byte,
};

/// How a program takes its inputs, told to Pipeline::start() with its
/// plan: with them, it decides once how each input is read.
struct Intake {
  /// A line program, which edits every line of its one input on its own:
  /// just after an LF its edit is in the state it starts the input in, and
  /// the end-of-file marker ends it wherever the marker stands. Its input is
  /// edited in jobs (Pipeline::run_lines), in blocks of whole lines side by
  /// side when the plan has editors. Else one pass reads every input
  /// (Pipeline::run_pass).
  bool lines = false;
  /// Where a line program's jobs may start.
  JobStart starts = JobStart::line;
  /// A pass's inputs that end at their end-of-file marker for it, a bit
  /// each: nothing after the marker is read.
  unsigned ends_at_marker = 0;
};

/// The run's blocks, from the readers to the editors to the writer, with
/// no copy between. Each input is read into a ring of blocks; with several
/// editors, each block ends just after its last LF and the rest of it goes
/// to the front of the next, so that a block holds whole lines and editors
/// edit blocks side by side, straight from the ring. A line longer than a
/// block makes a job of several blocks, edited in order by one editor.
/// Each job's result goes into buffers of a pool, and the writer writes
/// them strictly in the input's order.
///
/// Every stage is a step that runs on a thread of its own when the plan
/// says so and in the caller's thread otherwise: the code is the same.
///
/// Errors come as in one edit in one thread: a read that fails after some
/// bytes hands them on and fails at the next read; the job it breaks off
/// is edited, all that was read with no end of input, and the read's error
/// is thrown once every earlier result is written. A failed write, or an
/// edit that throws, is thrown once every result before it is written; no
/// result after it is, and reading stops at once. No thread outlives the
/// pipeline.
///
/// An edit may wait for its turn (BlockOutlet::wait_for_turn), until every
/// earlier job's result is written: it waits only for earlier jobs, whose
/// blocks are all read and which keep a result buffer free, so the job
/// being written always goes on.
class Pipeline {
public:
  static constexpr std::size_t most_inputs = 2;
  static constexpr std::size_t most_blocks = InputRing::most_blocks;
  static constexpr std::size_t most_results = ResultPool::most_buffers;

  /// The memory a run of `inputs` inputs on `plan` needs; it holds that
  /// of every lower plan.
  static std::size_t memory_size(std::size_t inputs, const Plan& plan) {
    return memory_size(inputs, sizes_for(plan));
  }
  /// The memory `inputs` inputs and `sizes` need.
  static std::size_t memory_size(std::size_t inputs, const Sizes& sizes) {
    return inputs * sizes.depth * sizes.block + sizes.results * sizes.result;
  }

  /// A pipeline with the sizes of its plan (sizes_for), and a lowered
  /// plan's own once it is lowered. `memory` holds memory_size(inputs,
  /// plan) bytes; it and everything named here must outlive the pipeline.
  /// Only a plan of one input has editors. Reads land on a multiple of
  /// `page` bytes where the blocks leave room.
  Pipeline(std::span<Reader* const> readers, Writer& writer, const Plan& plan,
           std::span<std::uint8_t> memory, std::size_t page = platform::page_size())
      : Pipeline(readers, writer, plan, std::nullopt, memory, page) {}

  /// For tests only: a pipeline whose blocks, rings and buffers have
  /// `sizes` whatever its plan, lowered or not, so that odd sizes put every
  /// boundary everywhere; `memory` holds memory_size(inputs, sizes) bytes.
  static Pipeline with_test_sizes(std::span<Reader* const> readers, Writer& writer,
                                  const Plan& plan, const Sizes& sizes,
                                  std::span<std::uint8_t> memory,
                                  std::size_t page = platform::page_size()) {
    return Pipeline(readers, writer, plan, sizes, memory, page);
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  /// Stops every thread, waking one that waits for input, and joins it.
  ~Pipeline();

  /// Starts every thread the plan asks for, for a program that takes its
  /// inputs as `intake` says, before any input is read, and returns the
  /// plan that runs: without editors for a pass or when one of theirs
  /// cannot start, in the caller's thread alone when a reader or the writer
  /// cannot. No byte of input is taken before. Once a pipeline.
  Plan start(const Intake& intake);

  /// For a line program's intake: edits the one input with `edit` on the
  /// plan's editors, the caller being one of them, and writes the results.
  /// Throws the run's first error once all before it is written. Once a
  /// pipeline, after start().
  void run_lines(LineEdit edit);

  /// For a pass's intake: runs `pass` in the caller's thread over every
  /// input, read ahead and written behind as the plan says, and writes the
  /// result. Throws as run_lines does. Once a pipeline, after start().
  void run_pass(InputsPass pass);

private:
  Pipeline(std::span<Reader* const> readers, Writer& writer, const Plan& plan,
           const std::optional<Sizes>& test_sizes, std::span<std::uint8_t> memory,
           std::size_t page);

  // Lays the rings and the result buffers out in the memory by the plan's
  // sizes, or the tests'.
  void lay_out();
  // The plan one step down, laid out with its own sizes, which the memory
  // taken for the higher plan holds: a lowered run writes as that plan
  // always does (without editors, in buffers of one thread's size), and a
  // failed write and a failed read come in the same order.
  void lower();
  // Starts the writer and a reader for each input; false when one cannot
  // start, those that did being ended.
  bool start_reading_and_writing();

  // An editor's work: takes jobs of the one input and edits them.
  void edit_jobs(unsigned editor);
  void edit_job(unsigned editor, std::uint64_t job, std::uint64_t first, std::int64_t position);
  // Runs `edit(sink)` for job `job` of `editor` into result buffers, and
  // hands them on with the error it threw, if it did.
  template <typename Edit> void write_job(unsigned editor, std::uint64_t job, const Edit& edit);

  // Ends the editor threads, which take no more jobs, and joins them.
  void stop_editors();
  // Joins the editor threads that were started.
  void join_editors();
  // Wakes every thread that waits, to look again: the run goes, stops or
  // has failed.
  void notify_everyone();
  // Waits until every job (or the one job) is written, or the run failed,
  // and throws its failure.
  void finish_run(bool every_job);
  void stop();

  // What every thread looks at; before the rings and the pool, which
  // refer to it.
  RunState run_;
  Plan plan_;                       // the plan that runs: only lower() changes it
  std::optional<Intake> intake_;    // told to start()
  std::optional<Sizes> test_sizes_; // in place of the plan's: with_test_sizes()
  std::size_t page_;
  std::span<std::uint8_t> memory_;
  std::size_t input_count_;
  // Before the pool, which wakes them once the run has failed.
  std::array<InputRing, most_inputs> inputs_{InputRing(run_), InputRing(run_)};
  ResultPool results_;
  // Started by start(), each before any input is read; joined by stop(),
  // so that none outlives the pipeline.
  std::array<std::thread, most_inputs> readers_;
  std::array<std::thread, most_editors> editors_;
  std::thread writer_;

  std::optional<LineEdit> edit_; // run_lines()'s, for every editor
};

} // namespace linewright

#endif
