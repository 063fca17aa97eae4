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
  // The low byte is read in a statement of its own, because the order of two calls within one
  // expression is not fixed.
  const std::size_t low = in.byte();
  const std::size_t split = low | static_cast<std::size_t>(in.byte()) << 8;
  const fuzz::Bytes bytes = in.rest();
  // Taken modulo the size plus one, the split can fall at either end: 10 bytes split at 0 to 10,
  // so either input may be empty, and with no data the divisor is still 1.
  const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(split % (bytes.size() + 1));
  const fuzz::Bytes a(bytes.begin(), middle);
  const fuzz::Bytes b(middle, bytes.end());

  // Inputs and feeds belong together by index, and the order has to match the model's arguments a
  // and b.
  const std::vector<fuzz::Bytes> inputs{a, b};
  const std::array<test::Feed, 2> feeds{feed_a, feed_b};
  fuzz::require_same(test::run_inputs_on_memory(inputs, feeds,
                                                [](std::span<ByteSource> in, ByteSink& out) {
                                                  wendar_pass(in[0], in[1], out);
                                                }),
                     model::wendar(a, b));
  return 0;
}
