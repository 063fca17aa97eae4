#ifndef LINEWRIGHT_FRAME_RUN_COMMAND_H
#define LINEWRIGHT_FRAME_RUN_COMMAND_H

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "frame/run/programs.h"
#include "frame/text/edit_list.h"
#include "frame/text/number.h"

namespace linewright {

/// What an accepted command line asks for.
struct Command {
  /// tarvin and mosket: the edit pairs.
  EditList edits;
  /// prunel: the first column and the number of columns.
  Number first_column = 0;
  Number column_count = 0;
  /// The inputs in the order they are opened, and the result: the first
  /// input_count of `inputs` are set (1, or 2 for wendar). They point into
  /// the command line's words, which outlive the run.
  std::array<const char*, 2> inputs{};
  std::size_t input_count = 0;
  const char* result = nullptr;
};

/// Tests the command words (the words after the program's name) by the
/// program's argument rule. Returns nothing when the rule fails, so that the
/// usage text is printed; words 1 and 2 are converted only when there are
/// enough words.
std::optional<Command> accept_command(const Program& program, std::span<const char* const> words);

} // namespace linewright

#endif
