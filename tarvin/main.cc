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

// A worker's held field, which it changes at nearly every field end, on
// cache lines of its own, apart from the other workers'.
struct alignas(64) Held {
  linewright::TemporaryFileSpill spill;
  std::optional<linewright::FieldBuffer> field;
};

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t> work,
          linewright::LineRunner& lines) {
  // One plan for all workers, and for each a held field and its spill.
  const linewright::EditPlan plan(command.edits);
  std::array<Held, linewright::most_line_workers> held;
  for (unsigned i = 0; i < lines.workers() && i < held.size(); ++i)
    held[i].field.emplace(work.subspan(i * field_memory, field_memory), held[i].spill);
  linewright::LinePassOf edit(
      [&](unsigned worker, linewright::ByteSource& input, linewright::ByteSink& sink, bool last) {
        linewright::tarvin_pass(input, sink, plan, *held[worker].field, last);
      });
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("tarvin"), argc, argv, pass,
                                 field_memory);
}
