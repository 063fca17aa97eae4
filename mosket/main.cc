#include "frame/edit_plan.h"
#include "frame/line_pass.h"
#include "frame/run.h"
#include "mosket/mosket_pass.h"

namespace {

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>, linewright::LineRunner& lines) {
  // One plan for every worker: a mosket pass keeps its state in itself.
  const linewright::EditPlan plan(command.edits);
  linewright::LinePassOf edit(
      [&plan](unsigned, linewright::ByteSource& input, linewright::ByteSink& sink, bool last) {
        linewright::mosket_pass(input, sink, plan, last);
      });
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("mosket"), argc, argv, pass);
}
