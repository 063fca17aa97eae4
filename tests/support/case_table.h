#ifndef LINEWRIGHT_TESTS_SUPPORT_CASE_TABLE_H
#define LINEWRIGHT_TESTS_SUPPORT_CASE_TABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "frame/run/command.h"

/// The table of worked cases of a program (tests/cases/NAME.cases), as the
/// unit tests read it.
namespace linewright::test {

struct Case {
  std::string name;
  /// What the command words before the file names ask for (edit pairs, or
  /// prunel's two numbers), as the program would take them.
  Command command;
  /// One input, or wendar's two.
  std::vector<std::string> inputs;
  std::string result;
};

/// Every case of the program's table; a malformed table fails the test.
std::vector<Case> read_cases(std::string_view program);

/// The bytes a `printf` format of the table stands for: \r, \n, \t, \\ and
/// octal \NNN escapes.
std::string unescape(std::string_view format);

} // namespace linewright::test

#endif
