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
  const bool overlap = facts.threads && facts.processors >= 2 && !facts.one_stream &&
                       !facts.terminal && (facts.streams || facts.size > small_input);
  // Two processors take two threads: the result is written behind, and the
  // pass reads its files itself. A reader on a third thread of its own
  // left the three to share two processors, slower and less steady than
  // the writer's alone (bench/FIGURES.md, the plan for two processors);
  // from three processors on, each has its own. A stream is read ahead
  // still: a pipe may give nothing for ever, and only a reader of its own
  // is woken from that wait when the write fails, so that the run ends.
  // So is a run whose result's write is light beside its pass (a result
  // that is a small share of its input, or a heavy pass): its writer would
  // idle beside a pass that reads and edits, and the reader's thread takes
  // the read to the idle processor.
  plan.write_behind = overlap;
  plan.read_ahead = overlap && (facts.processors >= 3 || facts.streams || facts.light_write);
  // The reader and the writer keep a processor busy each; the editors take
  // the rest, from two (one is no gain) to five (faster than four):
  // bench/FIGURES.md.
  if (overlap && facts.lines && facts.inputs == 1 && facts.processors >= 4)
    plan.editors = std::min(most_editors, facts.processors - 2);
  return plan;
}

Sizes sizes_for(const Plan& plan) {
  // The figures behind each size are in bench/FIGURES.md. Blocks of 256
  // KiB: smaller ones cost more hand-overs, larger ones gained nothing.
  // Four blocks a ring beat two, and eight no better. With editors, a
  // buffer of a block and a quarter takes most blocks' results in one
  // write, and six buffers more than the editors, in a ring of one block
  // more, let finished results wait for a slow one in the least memory
  // that slowed no job.
  if (plan.editors >= 2)
    return {block_size, plan.editors + 1, block_size + block_size / 4, plan.editors + 6};
  // A ring that no reader of its own fills, or a pool that no writer of
  // its own empties, needs one block or buffer.
  return {block_size, plan.read_ahead ? 4U : 1U, block_size, plan.write_behind ? 4U : 1U};
}

Plan lowered(const Plan& plan) {
  if (plan.editors >= 2)
    return {plan.read_ahead, plan.write_behind, 0};
  return {};
}

} // namespace linewright
