// prunel's pass against its one-byte-at-a-time model.

#include "fuzz/fuzz_input.h"
#include "prunel/prunel_pass.h"
#include "tests/models/model_passes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  fuzz::FuzzInput in(data, size);
  const test::Feed feed = fuzz::feed_from(in);
  // Both numbers come off the same cursor, first before count, and only then the data; swapping
  // the two lines would change what a saved input stands for.
  const Number first = test::random_column(in);
  const Number count = test::random_column(in);
  const fuzz::Bytes bytes = in.rest();

  // Unlike a model that is given a limit, this one returns its whole result, and the size is
  // judged afterwards.
  const fuzz::Bytes expected = model::prunel(bytes, first, count);
  if (!fuzz::worth_checking(expected.size(), feed))
    return 0;
  fuzz::require_same(test::run_lines_on_memory(
                         bytes, feed,
                         [&](unsigned, ByteSource& source, ByteSink& sink) {
                           // Workers share nothing but these two constants, so the worker's number
                           // is not needed.
                           prunel_pass(source, sink, first, count);
                         },
                         JobStart::any_byte),
                     expected);
  return 0;
}
