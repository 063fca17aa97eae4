#include "frame/edit_plan.h"
#include "frame/line_pass.h"
#include "frame/run.h"
#include "mosket/mosket_pass.h"

namespace {

// One plan for every worker: a mosket pass keeps its state in itself.
class MosketLines final : public linewright::LinePass {
public:
  explicit MosketLines(const linewright::Command& command) : plan_(command.edits) {}

  void edit(unsigned, linewright::ByteSource& input, linewright::ByteSink& result,
            bool last) override {
    linewright::mosket_pass(input, result, plan_, last);
  }

private:
  linewright::EditPlan plan_;
};

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>, linewright::LineRunner& lines) {
  MosketLines edit(command);
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("mosket"), argc, argv, pass);
}
