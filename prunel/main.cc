#include <cstdint>
#include <span>

#include "frame/run/run.h"
#include "prunel/prunel_pass.h"

namespace {

// A prunel pass keeps its state in itself and writes nothing at the end of
// input.
struct PrunelEditor {
  static constexpr std::size_t memory = 0;
  static constexpr unsigned files = 0;
  // The only state at a byte is its position in its line.
  static constexpr linewright::JobStart starts = linewright::JobStart::any_byte;
  // Sixteen columns or fewer kept of each line (a count below 1 keeps only
  // the line ends) leave a small share of most lines to write
  // (bench/FIGURES.md, the plan for two processors).
  static bool light_write(const linewright::Command& command) { return command.column_count <= 16; }

  PrunelEditor(const linewright::Command& command, std::span<std::uint8_t>)
      : first_column(command.first_column), column_count(command.column_count) {}

  void edit(linewright::ByteSource& input, linewright::ByteSink& result) const {
    linewright::prunel_pass(input, result, first_column, column_count);
  }

  linewright::Number first_column;
  linewright::Number column_count;
};

} // namespace

int main(int argc, char** argv) {
  return linewright::run_line_program<PrunelEditor>(linewright::program_named("prunel"), argc,
                                                    argv);
}
