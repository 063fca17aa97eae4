// tarvin's pass against its one-byte-at-a-time model.

#include "frame/edit_plan.h"
#include "fuzz/fuzz_input.h"
#include "tarvin/tarvin_pass.h"
#include "tests/models/model_passes.h"
#include "tests/support/memory_spill.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const test::Feed feed = fuzz::feed_from(in);
  fuzz::Bytes memory(1 + in.byte() % 64);
  const EditList edits = test::random_edits(in, max_edit_pairs);
  const fuzz::Bytes bytes = in.rest();

  const fuzz::Bytes expected = model::tarvin(bytes, edits, fuzz::result_limit);
  if (!fuzz::worth_checking(expected.size(), feed))
    return 0;
  test::MemoryInput input(bytes, feed);
  test::MemoryResult result(feed);
  test::MemorySpill spill;
  FieldBuffer held(memory, spill);
  tarvin_pass(input.source(), result.sink(), EditPlan(edits), held);
  fuzz::require_same(result.bytes(), expected);
  return 0;
}
