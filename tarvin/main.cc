#include <cstdint>
#include <vector>

#include "edit_plan.h"
#include "run.h"
#include "tarvin_pass.h"
#include "temporary_file_spill.h"

namespace {

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result) {
  std::vector<std::uint8_t> memory(linewright::block_size);
  linewright::TemporaryFileSpill spill;
  linewright::FieldBuffer held(memory, spill);
  linewright::tarvin_pass(inputs[0], result, linewright::EditPlan(command.edits), held);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("tarvin"), argc, argv, pass);
}
