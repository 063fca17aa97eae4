#include "frame/run.h"
#include "wendar/wendar_pass.h"

namespace {

void pass(const linewright::Command&, std::span<linewright::ByteSource> inputs,
          linewright::ByteSink& result, std::span<std::uint8_t>, linewright::LineRunner&) {
  linewright::wendar_pass(inputs[0], inputs[1], result);
}

} // namespace

int main(int argc, char** argv) {
  return linewright::run_program(linewright::program_named("wendar"), argc, argv, pass);
}
