#include "frame/line_pass.h"
#include "frame/run.h"
#include "prunel/prunel_pass.h"

namespace {

// A prunel pass keeps its state in itself and writes nothing at the end
// of input.
class PrunelLines final : public linewright::LinePass {
public:
  explicit PrunelLines(const linewright::Command& command) : command_(command) {}

  void edit(unsigned, linewright::ByteSource& input, linewright::ByteSink& result, bool) override {
    linewright::prunel_pass(input, result, command_.first_column, command_.column_count);
  }

private:
  const linewright::Command& command_;
};

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>, linewright::LineRunner& lines) {
  PrunelLines edit(command);
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("prunel"), argc, argv, pass);
}
