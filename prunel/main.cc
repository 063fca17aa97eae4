#include "frame/run.h"
#include "prunel/prunel_pass.h"

namespace {

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>) {
  linewright::prunel_pass(inputs[0], result, command.first_column, command.column_count);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("prunel"), argc, argv, pass);
}
