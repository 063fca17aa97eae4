#include <cstdint>
#include <span>

#include "frame/run/run.h"
#include "frame/text/edit_plan.h"
#include "tarvin/tarvin_pass.h"
#include "tarvin/temporary_file_spill.h"

namespace {

// The run's one temporary file, for fields longer than a block, which
// every editor spills to: a field spills only in its turn, once every
// earlier result is written (FieldBuffer), so editors side by side use it
// one field at a time, in the order one thread would, and take no more
// space, inodes or descriptors than one thread takes.
linewright::TemporaryFileSpill& run_spill() {
  static linewright::TemporaryFileSpill spill;
  return spill;
}

// An editor's held field, which it changes at nearly every field end, on
// cache lines of its own, apart from the other editors'.
struct alignas(64) TarvinEditor {
  static constexpr std::size_t memory = linewright::block_size;
  // The temporary file, which the editors share.
  static constexpr unsigned files = 1;
  // Inside a line, the field and the quote that a byte is in are known only
  // from the line's start.
  static constexpr linewright::JobStart starts = linewright::JobStart::line;
  // Four fields dropped or more, and at least as many as are put in: a
  // result no larger than the input after a pass of many steps a line
  // (bench/FIGURES.md, the plan for two processors).
  static bool light_write(const linewright::Command& command) {
    const std::uint32_t dropped = command.edits.units_dropped();
    return dropped >= 4 && dropped >= command.edits.units_inserted();
  }

  TarvinEditor(const linewright::Command& command, std::span<std::uint8_t> field)
      : plan(command.edits), held(field, run_spill()) {}

  void edit(linewright::ByteSource& input, linewright::ByteSink& result) {
    linewright::tarvin_pass(input, result, plan, held);
  }

  const linewright::EditPlan plan;
  linewright::FieldBuffer held;
};

} // namespace

int main(int argc, char** argv) {
  return linewright::run_line_program<TarvinEditor>(linewright::program_named("tarvin"), argc,
                                                    argv);
}
