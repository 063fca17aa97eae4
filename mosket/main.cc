#include "frame/edit_plan.h"
#include "frame/run.h"
#include "mosket/mosket_pass.h"

namespace {

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>) {
  linewright::mosket_pass(inputs[0], result, linewright::EditPlan(command.edits));
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("mosket"), argc, argv, pass);
}
