#include "frame/pipeline/plan.h"

#include <algorithm>

namespace linewright {

namespace {

// Reading ahead of the pass and writing behind it, on threads of their own,
// is for inputs of many blocks: below this size a run reads and writes in
// the pass's own thread, and a tiny input costs no thread's start.
constexpr std::uint64_t small_input = std::uint64_t{1} << 20;

} // namespace

Plan plan_run(const RunFacts& facts) {
  Plan plan;
  // Two inputs that are one stream (a pipe named twice, say) are read in
  // the pass's own thread, in the pass's order: read ahead, each input's
  // thread would take whatever bytes came when it read, and the result
  // would hang on the timing.
  // A terminal is not read ahead: a person types slower than any pass,
  // and lines read ahead that the run never uses (after a Ctrl-Z, or once
  // wendar's B has ended) would be lost to whatever reads the terminal
  // next.
  plan.overlap = facts.threads && facts.processors >= 2 && !facts.one_stream && !facts.terminal &&
                 (facts.streams || facts.size > small_input);
  // The reader and the writer keep a processor busy each; the editors take
  // the rest. tarvin 2 1, against one thread: 2 editors on 4 processors
  // 1.20 against 1.92, on 5 1.03 against 1.82; 1 is no gain. Five at most:
  // on the 128 MiB CSV beside the frame before the pipeline, prunel 2 3
  // took 0.83 of its time with five against 1.03 with four, the rest the
  // same within the noise of a machine others used (peak RSS 6.3 MiB).
  if (plan.overlap && facts.lines && facts.inputs == 1 && facts.processors >= 4)
    plan.editors = std::min(most_editors, facts.processors - 2);
  return plan;
}

Sizes sizes_for(const Plan& plan) {
  // Read ahead and written behind, chosen on 128 MiB inputs in memory
  // (medians of 9 runs, ratios to cat of the same input): blocks of 256
  // KiB beat 32, 64 and 128 KiB (mosket 3 2: 1.37 against 2.0, 1.71 and
  // 1.76), and 512 KiB or 1 MiB gave no more. Four blocks a ring beat two
  // (1.37 against 1.5 to 2.1, noisy), eight no better. Waking a reader or
  // the writer only for half a ring at a time cut mosket 3 2's futex calls
  // from 1873 to 613 and its time not at all.
  // With editors, on the 128 MiB CSV (medians of 7 alternating runs beside
  // the frame before the pipeline, on a machine others used too): result
  // buffers of 256 KiB made each block's result two writes, tarvin 2 1 took
  // 1.21 times as long; of 512 KiB, 1.05; of 384 KiB, the same as 512 within
  // the noise (0.93 to 1.06, job by job), and a peak RSS of 7.3 MiB where
  // 512 KiB took 8.4 (mosket with ten pairs of 32767 blanks, into a pipe).
  // One buffer fewer made every job 1.07 to 1.17 times slower. Blocks of
  // 128 KiB doubled the hand-overs: prunel 2 3 1.41 against 1.03. Waking
  // only the editor that can take a freed buffer, not all, took mosket 3 2
  // from 1.24 to 1.12.
  // A job's result is written only after every earlier one, so finished
  // results wait for a slow one: with a lock for each ring (medians of 9
  // runs in turn), eleven buffers of 320 KiB and a ring of one block more
  // than the editors took 0.87 of the time of eight of 384 KiB and a ring
  // of two more with 50 insertion pairs, 0.90 to 0.94 with one pair, the
  // same for prunel 2 3; twelve of 288 KiB, the same as eleven. Peak RSS
  // with a result 160 times its input, into a pipe: 7.7 MiB (7.6 before;
  // ten of 384 KiB took 8.1).
  if (plan.editors >= 2)
    return {block_size, plan.editors + 1, block_size + block_size / 4, plan.editors + 6};
  if (plan.overlap)
    return {block_size, 4, block_size, 4};
  return {block_size, 1, block_size, 1};
}

Plan lowered(const Plan& plan) {
  if (plan.editors >= 2)
    return {plan.overlap, 0};
  return {};
}

} // namespace linewright
