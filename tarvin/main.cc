#include <cstdint>
#include <span>

#include "frame/run/run.h"
#include "frame/text/edit_plan.h"
#include "tarvin/tarvin_pass.h"
#include "tarvin/temporary_file_spill.h"

namespace {

// An editor's held field, which it changes at nearly every field end, on
// cache lines of its own, apart from the other editors'.
struct alignas(64) TarvinEditor {
  static constexpr std::size_t memory = linewright::block_size;
  // The temporary file of a field longer than a block.
  static constexpr unsigned files = 1;
  // Inside a line, the field and the quote that a byte is in are known only
  // from the line's start.
  static constexpr linewright::JobStart starts = linewright::JobStart::line;

  TarvinEditor(const linewright::Command& command, std::span<std::uint8_t> field)
      : plan(command.edits), held(field, spill) {}

  void edit(linewright::ByteSource& input, linewright::ByteSink& result) {
    linewright::tarvin_pass(input, result, plan, held);
  }

  const linewright::EditPlan plan;
  linewright::TemporaryFileSpill spill;
  linewright::FieldBuffer held;
};

} // namespace

int main(int argc, char** argv) {
  return linewright::run_line_program<TarvinEditor>(linewright::program_named("tarvin"), argc,
                                                    argv);
}
