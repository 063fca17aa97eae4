// mosket's pass against its one-byte-at-a-time model.

#include "frame/text/edit_plan.h"
#include "fuzz/fuzz_input.h"
#include "mosket/mosket_pass.h"
#include "tests/models/model_passes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linewright;
  // The feed, the edits and the data are taken from one cursor in this order; another order would
  // give saved inputs a new meaning.
  fuzz::FuzzInput in(data, size);
  const test::Feed feed = fuzz::feed_from(in);
  const EditList edits = test::random_edits(in, max_edit_pairs);
  const fuzz::Bytes bytes = in.rest();

  // The model goes first because the length of its result decides whether the pass is run at all.
  const fuzz::Bytes expected = model::mosket(bytes, edits, fuzz::result_limit);
  if (!fuzz::worth_checking(expected.size(), feed))
    return 0;
  // Built only for inputs that are checked, and shared by the workers, which just read it.
  const EditPlan plan(edits);
  fuzz::require_same(
      test::run_lines_on_memory(
          bytes, feed,
          [&](unsigned, ByteSource& source, ByteSink& sink) { mosket_pass(source, sink, plan); },
          JobStart::any_byte),
      expected);
  return 0;
}
