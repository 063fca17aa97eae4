#ifndef LINEWRIGHT_FRAME_PIPELINE_PLAN_H
#define LINEWRIGHT_FRAME_PIPELINE_PLAN_H

#include <cstddef>
#include <cstdint>

namespace linewright {

/// The most editors that edit blocks of one input side by side.
inline constexpr unsigned most_editors = 5;

/// The shape of a run, decided once before any file is touched: what runs
/// on threads of its own. Every fallback (a thread that cannot start,
/// memory short) lowers it; nothing else decides.
struct Plan {
  /// The inputs are read ahead of the pass, each on a thread of its own;
  /// else the pass reads each block as it needs it.
  bool read_ahead = false;
  /// The result is written behind the pass on a thread of its own; else
  /// each buffer is written as the pass fills it.
  bool write_behind = false;
  /// Editors that edit blocks of whole lines side by side, the caller's
  /// thread among them; below 2, one edit in the caller's thread.
  unsigned editors = 0;

  bool operator==(const Plan&) const = default;
};

/// What a plan is made from.
struct RunFacts {
  std::size_t inputs = 1;   // 1 or 2
  bool lines = false;       // the program edits every line on its own
  std::uint64_t size = 0;   // bytes of the inputs that are regular files
  bool streams = false;     // an input is a pipe, a terminal or a device
  bool one_stream = false;  // two inputs that are one stream
  bool terminal = false;    // an input is a terminal
  unsigned processors = 1;  // that the process may run on
  bool threads = true;      // the build has threads
  bool light_write = false; // the result's write is light beside the pass and the read
};

/// The plan for a run.
Plan plan_run(const RunFacts& facts);

/// The plan one step down: without editors, then without threads.
Plan lowered(const Plan& plan);

/// The size of every block a pass gets and every buffer it writes through.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;

/// The sizes of a run's memory.
struct Sizes {
  std::size_t block;   // bytes of an input block
  std::size_t depth;   // blocks in each input's ring
  std::size_t result;  // bytes of a result buffer
  std::size_t results; // result buffers
};

/// The sizes a plan runs with.
Sizes sizes_for(const Plan& plan);

} // namespace linewright

#endif
