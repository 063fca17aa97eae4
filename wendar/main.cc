#include <cstdint>
#include <span>

#include "frame/run/run.h"
#include "wendar/wendar_pass.h"

namespace {

// The inputs that end at their end-of-file marker, a bit each: B alone.
constexpr unsigned only_b_ends_at_marker = 1U << 1;

// wendar reads two inputs in one pass. A marker in B ends the pass, and
// nothing of B after it is read; a marker in A ends only a line of A.
void run(const linewright::Command&, linewright::Pipeline& pipeline, unsigned,
         std::span<std::uint8_t>) {
  pipeline.run_pass(
      [](void*, std::span<linewright::ByteSource> inputs, linewright::ByteSink& result) {
        linewright::wendar_pass(inputs[0], inputs[1], result);
      },
      nullptr, only_b_ends_at_marker);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("wendar"), argc, argv,
                                 linewright::Runner{false, 0, 0, &run});
}
