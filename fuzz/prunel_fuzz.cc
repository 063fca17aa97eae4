// prunel's pass against its one-byte-at-a-time model.

#include "fuzz/fuzz_input.h"
#include "prunel/prunel_pass.h"
#include "tests/models/model_passes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const test::Feed feed = fuzz::feed_from(in);
  const Number first = test::random_column(in);
  const Number count = test::random_column(in);
  const fuzz::Bytes bytes = in.rest();

  test::MemoryInput input(bytes, feed);
  test::MemoryResult result(feed);
  prunel_pass(input.source(), result.sink(), first, count);
  fuzz::require_same(result.bytes(), model::prunel(bytes, first, count));
  return 0;
}
