#ifndef LINEWRIGHT_FRAME_RUN_PROGRAMS_H
#define LINEWRIGHT_FRAME_RUN_PROGRAMS_H

#include <cstddef>
#include <span>
#include <string_view>

namespace linewright {

/// How a program reads its command words.
enum class ArgumentRule {
  /// At least 4 words, words 1 and 2 non-zero: edit pairs, then input and
  /// result as the last two words.
  edit_pairs,
  /// At least 4 words, words 1 and 2 non-zero: first column, number of
  /// columns, input, result; later words are ignored.
  column_range,
  /// At least 3 words: input A, input B, result; later words are ignored.
  two_inputs,
};

/// One row of the suite's table: a program's texts and its argument rule.
/// Every text is written exactly as it stands, "\n" as the platform's line
/// break.
struct Program {
  std::string_view name;
  std::string_view title;
  std::string_view usage;
  std::string_view description;
  ArgumentRule rule;
};

/// The notice line printed after every title line.
extern const std::string_view notice_line;

/// The suite: one row for each program.
extern const std::span<const Program> programs;

/// The row named `name`; the name must be one of the suite's.
const Program& program_named(std::string_view name);

} // namespace linewright

#endif
