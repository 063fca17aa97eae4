// prunel's pass against its one-byte-at-a-time model.

#include "fuzz_input.h"
#include "model_passes.h"
#include "prunel_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const Feed feed = fuzz::feed_from(in);
  const Number first = in.number();
  const Number count = in.number();
  const fuzz::Bytes bytes = in.rest();

  MemoryInput input(bytes, feed);
  MemoryResult result(feed);
  prunel_pass(input.source(), result.sink(), first, count);
  fuzz::require_same(result.bytes(), model::prunel(bytes, first, count));
  return 0;
}
