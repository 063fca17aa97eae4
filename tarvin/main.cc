#include <cstdint>

#include "frame/edit_plan.h"
#include "frame/run.h"
#include "tarvin/tarvin_pass.h"
#include "tarvin/temporary_file_spill.h"

namespace {

// The held field's memory.
constexpr std::size_t field_memory = linewright::block_size;

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t> work) {
  linewright::TemporaryFileSpill spill;
  linewright::FieldBuffer held(work, spill);
  linewright::tarvin_pass(inputs[0], result, linewright::EditPlan(command.edits), held);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("tarvin"), argc, argv, pass,
                                 field_memory);
}
