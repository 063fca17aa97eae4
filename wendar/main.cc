#include <cstdint>
#include <span>

#include "frame/run/run.h"
#include "wendar/wendar_pass.h"

namespace {

// wendar reads two inputs in one pass. A marker in B ends the pass, and
// nothing of B after it is read; a marker in A ends only a line of A: of
// the inputs, a bit each, B alone ends at its marker.
constexpr linewright::Intake intake{.ends_at_marker = 1U << 1};

void run(const linewright::Command&, linewright::Pipeline& pipeline, unsigned,
         std::span<std::uint8_t>) {
  pipeline.run_pass([](std::span<linewright::ByteSource> inputs, linewright::ByteSink& result) {
    linewright::wendar_pass(inputs[0], inputs[1], result);
  });
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("wendar"), argc, argv,
                                 linewright::Runner{intake, 0, 0, &run});
}
