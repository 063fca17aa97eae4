#ifndef LINEWRIGHT_FRAME_RUN_RUN_H
#define LINEWRIGHT_FRAME_RUN_RUN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/pipeline/pipeline.h"
#include "frame/pipeline/plan.h"
#include "frame/run/command.h"
#include "frame/run/programs.h"

namespace linewright {

/// What a program runs once its files are open: a line program's editors,
/// or a pass over its inputs.
struct Runner {
  /// How the program takes its inputs: a line program's jobs, or a pass.
  Intake intake;
  /// The memory each editor needs, taken with the rest of the run's memory
  /// before any file is opened.
  std::size_t editor_memory = 0;
  /// The files the editors may keep open beside the run's own, as one
  /// thread keeps them: a temporary file, say, which editors side by side
  /// share.
  unsigned editor_files = 0;
  /// Runs `pipeline` with `editors` editors (at least one), each with
  /// `editor_memory` bytes of `memory`. May throw IoError.
  void (*run)(const Command& command, Pipeline& pipeline, unsigned editors,
              std::span<std::uint8_t> memory) = nullptr;
  /// Whether the command's result is light to write beside its pass and
  /// the read (a small share of the input, or a heavy pass), which the
  /// run's plan is made from; null where it never is.
  bool (*light_write)(const Command& command) = nullptr;
};

/// Writes the title line, then the notice line, to standard output.
void print_banner(const Program& program);

/// Writes the usage line, then the description line, to standard output.
void print_usage(const Program& program);

/// The whole run of a program, as its manual page tells: banner, command
/// line (usage text and status 0 when it is not accepted), files, run,
/// close. Returns the exit status, 0 or 255; every failure is one line on
/// standard error, and nothing is created or truncated before every input
/// is open and the run's memory is taken. Throws nothing.
int run_program(const Program& program, int argc, const char* const* argv,
                const Runner& runner) noexcept;

/// A line program's editor, as a type: `Editor(command, memory)` makes one
/// with `Editor::memory` bytes of its own, the editors keeping up to
/// `Editor::files` files open between them, and `edit(input, result)`
/// edits a stretch of the input into `result`: whole lines, or with
/// `Editor::starts` JobStart::any_byte any stretch, which may start inside a
/// line (the source tells where in its line it starts, and whether its end
/// is the input's). One is made for each editor: `count` is 1 to
/// most_editors, as a plan's editors are, and `memory` holds
/// `count * Editor::memory` bytes or more. `Editor::light_write(command)`
/// tells whether the command's result is light to write beside its pass.
template <typename Editor>
void run_editors(const Command& command, Pipeline& pipeline, unsigned count,
                 std::span<std::uint8_t> memory) {
  using Editors = std::array<std::optional<Editor>, most_editors>;
  Editors editors;
  for (unsigned i = 0; i < count; ++i)
    editors[i].emplace(command, memory.subspan(i * Editor::memory, Editor::memory));
  pipeline.run_lines([&editors](unsigned editor, ByteSource& input, ByteSink& result) {
    editors[editor]->edit(input, result);
  });
}

/// The whole run of a line program whose editor is `Editor`.
template <typename Editor>
int run_line_program(const Program& program, int argc, const char* const* argv) noexcept {
  constexpr Intake intake{.lines = true, .starts = Editor::starts};
  return run_program(
      program, argc, argv,
      Runner{intake, Editor::memory, Editor::files, &run_editors<Editor>, &Editor::light_write});
}

} // namespace linewright

#endif
