#include "frame/line_pass.h"
#include "frame/run.h"
#include "prunel/prunel_pass.h"

namespace {

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>, linewright::LineRunner& lines) {
  // A prunel pass keeps its state in itself and writes nothing at the end
  // of input.
  linewright::LinePassOf edit(
      [&command](unsigned, linewright::ByteSource& input, linewright::ByteSink& sink, bool) {
        linewright::prunel_pass(input, sink, command.first_column, command.column_count);
      });
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("prunel"), argc, argv, pass);
}
