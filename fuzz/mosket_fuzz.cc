// mosket's pass against its one-byte-at-a-time model.

#include "edit_plan.h"
#include "fuzz_input.h"
#include "model_passes.h"
#include "mosket_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const Feed feed = fuzz::feed_from(in);
  const EditList edits = in.edits();
  const fuzz::Bytes bytes = in.rest();

  MemoryInput input(bytes, feed);
  MemoryResult result(feed);
  mosket_pass(input.source(), result.sink(), EditPlan(edits));
  fuzz::require_same(result.bytes(), model::mosket(bytes, edits));
  return 0;
}
