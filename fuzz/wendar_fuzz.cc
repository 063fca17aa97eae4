// wendar's pass against its one-byte-at-a-time model: the data is split in
// two at a point the input chooses.

#include "fuzz/fuzz_input.h"
#include "tests/models/model_passes.h"
#include "wendar/wendar_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const test::Feed feed_a = fuzz::feed_from(in);
  const test::Feed feed_b = fuzz::feed_from(in);
  const std::size_t low = in.byte();
  const std::size_t split = low | static_cast<std::size_t>(in.byte()) << 8;
  const fuzz::Bytes bytes = in.rest();
  const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(split % (bytes.size() + 1));
  const fuzz::Bytes a(bytes.begin(), middle);
  const fuzz::Bytes b(middle, bytes.end());

  test::MemoryInput input_a(a, feed_a);
  test::MemoryInput input_b(b, feed_b);
  test::MemoryResult result(feed_a);
  wendar_pass(input_a.source(), input_b.source(), result.sink());
  fuzz::require_same(result.bytes(), model::wendar(a, b));
  return 0;
}
