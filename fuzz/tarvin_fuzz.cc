// tarvin's pass against its one-byte-at-a-time model.

#include "frame/text/edit_plan.h"
#include "fuzz/fuzz_input.h"
#include "tarvin/tarvin_pass.h"
#include "tests/models/model_passes.h"
#include "tests/support/memory_spill.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const test::Feed feed = fuzz::feed_from(in);
  // From 1 to 64 bytes, never none: a byte of 63 gives 64 and a byte of 64 gives 1 again. So
  // little memory makes fields outgrow it easily.
  const std::size_t memory_size = 1 + in.byte() % 64;
  const EditList edits = test::random_edits(in, max_edit_pairs);
  const fuzz::Bytes bytes = in.rest();

  const fuzz::Bytes expected = model::tarvin(bytes, edits, fuzz::result_limit);
  if (!fuzz::worth_checking(expected.size(), feed))
    return 0;
  const EditPlan plan(edits);
  // One buffer for each possible worker, however many the feed asks for, so that no two workers
  // hold fields in the same memory.
  std::vector<fuzz::Bytes> memory(most_editors, fuzz::Bytes(memory_size));
  fuzz::require_same(
      test::run_lines_on_memory(bytes, feed,
                                [&](unsigned worker, ByteSource& source, ByteSink& sink) {
                                  // Spill and field buffer are made anew for each call, so nothing
                                  // held in one call is left for the next; only the memory is used
                                  // again.
                                  test::MemorySpill spill;
                                  FieldBuffer held(memory[worker], spill);
                                  tarvin_pass(source, sink, plan, held);
                                }),
      expected);
  return 0;
}
