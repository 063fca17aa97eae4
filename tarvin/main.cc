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
constexpr unsigned most_workers = 4;

// A held field and its spill for each worker, and one plan for all.
class TarvinLines final : public linewright::LinePass {
public:
  TarvinLines(const linewright::Command& command, std::span<std::uint8_t> work, unsigned workers)
      : plan_(command.edits) {
    for (unsigned i = 0; i < workers && i < most_workers; ++i)
      held_[i].emplace(work.subspan(i * field_memory, field_memory), spills_[i]);
  }

  void edit(unsigned worker, linewright::ByteSource& input, linewright::ByteSink& result,
            bool last) override {
    linewright::tarvin_pass(input, result, plan_, *held_[worker], last);
  }

private:
  linewright::EditPlan plan_;
  std::array<linewright::TemporaryFileSpill, most_workers> spills_;
  std::array<std::optional<linewright::FieldBuffer>, most_workers> held_;
};

void pass(const linewright::Command& command, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t> work,
          linewright::LineRunner& lines) {
  TarvinLines edit(command, work, lines.workers());
  lines.run(edit, inputs[0], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("tarvin"), argc, argv, pass,
                                 field_memory);
}
