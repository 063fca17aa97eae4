#include <cstdint>
#include <span>

#include "frame/run/run.h"
#include "frame/text/edit_plan.h"
#include "mosket/mosket_pass.h"

namespace {

// A mosket pass keeps its state in itself.
struct MosketEditor {
  static constexpr std::size_t memory = 0;
  static constexpr unsigned files = 0;
  // The only state at a byte is its position in its line.
  static constexpr linewright::JobStart starts = linewright::JobStart::any_byte;
  // Whatever it drops, the pass is light beside the write, which sets the
  // pace (bench/FIGURES.md, the plan for two processors).
  static bool light_write(const linewright::Command&) { return false; }

  MosketEditor(const linewright::Command& command, std::span<std::uint8_t>) : plan(command.edits) {}

  void edit(linewright::ByteSource& input, linewright::ByteSink& result) const {
    linewright::mosket_pass(input, result, plan);
  }

  const linewright::EditPlan plan;
};

} // namespace

int main(int argc, char** argv) {
  return linewright::run_line_program<MosketEditor>(linewright::program_named("mosket"), argc,
                                                    argv);
}
