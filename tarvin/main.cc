#include <array>
#include <cstdint>
#include <optional>

#include "frame/edit_plan.h"
#include "frame/line_pass.h"
#include "frame/run.h"
#include "tarvin/tarvin_pass.h"
#include "tarvin/temporary_file_spill.h"

namespace {

// The held field's memory, for each worker.
constexpr std::size_t field_memory = linewright::block_size;

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t> work,
          linewright::LineRunner& lines) {
  // A held field and its spill for each worker, and one plan for all.
  const linewright::EditPlan plan(command.edits);
  std::array<linewright::TemporaryFileSpill, linewright::most_line_workers> spills;
  std::array<std::optional<linewright::FieldBuffer>, linewright::most_line_workers> held;
  for (unsigned i = 0; i < lines.workers() && i < held.size(); ++i)
    held[i].emplace(work.subspan(i * field_memory, field_memory), spills[i]);
  linewright::LinePassOf edit(
      [&](unsigned worker, linewright::ByteSource& input, linewright::ByteSink& sink, bool last) {
        linewright::tarvin_pass(input, sink, plan, *held[worker], last);
      });
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("tarvin"), argc, argv, pass,
                                 field_memory);
}
