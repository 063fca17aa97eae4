/*
 * Turns the words after the program's name into a Command, or into nothing when the rule chosen by
 * the program's row fails.
 */
#include "frame/run/command.h"

namespace linewright {

std::optional<Command> accept_command(const Program& program, std::span<const char* const> words) {
  Command command;
  const std::size_t k = words.size();
  switch (program.rule) {
  case ArgumentRule::edit_pairs:
  case ArgumentRule::column_range: {
    // This count must come before words[0] and words[1] are read; it also keeps k - 2 at 2 or
    // more, so the files never overlap the first pair.
    if (k < 4)
      return std::nullopt;
    const Number first = convert_number(words[0]);
    const Number second = convert_number(words[1]);
    // Text that is no number converts to 0, so this also refuses "x".
    if (first == 0 || second == 0)
      return std::nullopt;
    if (program.rule == ArgumentRule::edit_pairs) {
      command.edits = build_edit_list(words);
      command.inputs[0] = words[k - 2];
      command.result = words[k - 1];
    } else {
      command.first_column = first;
      command.column_count = second;
      command.inputs[0] = words[2];
      command.result = words[3];
    }
    command.input_count = 1;
    return command;
  }
  case ArgumentRule::two_inputs:
    if (k < 3)
      return std::nullopt;
    command.inputs = {words[0], words[1]};
    command.input_count = 2;
    command.result = words[2];
    return command;
  }
  return std::nullopt;
}

} // namespace linewright
