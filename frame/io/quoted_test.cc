#include "frame/io/quoted.h"

#include <gtest/gtest.h>

namespace linewright {
namespace {

// What GNU coreutils 9.1 prints for these names (ls
// --quoting-style=shell-escape-always, and cat's messages, under C.UTF-8),
// but for one case, marked.
TEST(Quoted, QuotesAsCoreutilsDoesForAShell) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"in.csv", "'in.csv'"},
      {"", "''"},
      {"a b.csv", "'a b.csv'"},
      {"-", "'-'"},
      {"a\\b", "'a\\b'"},
      {"x!y", "'x!y'"},
      {"a\"b", "'a\"b'"},
      // An apostrophe: double quotes when nothing else in the name means
      // anything there, '\'' otherwise.
      {"it's", "\"it's\""},
      {"it's/x.csv", "\"it's/x.csv\""},
      {"it's x", "\"it's x\""},
      {"#it's", "\"#it's\""},
      {"it's#", "'it'\\''s#'"},
      {"it's$x", "'it'\\''s$x'"},
      {"a'b\"c", "'a'\\''b\"c'"},
      // Control bytes, each run of them in one $'...'.
      {"a\nb", "'a'$'\\n''b'"},
      {"a\n\nb", "'a'$'\\n\\n''b'"},
      {"\na", "''$'\\n''a'"},
      {"a\rb\tc\vd\fe\af\bg\x7fh",
       "'a'$'\\r''b'$'\\t''c'$'\\v''d'$'\\f''e'$'\\a''f'$'\\b''g'$'\\177''h'"},
      {"a\x1b"
       "b",
       "'a'$'\\033''b'"},
      {"'\x01", "''\\'''$'\\001'"},
      // coreutils: '''it'\''s'$'\001', the same word with one more ''.
      {"it's\x01", "'it'\\''s'$'\\001'"},
      // UTF-8 as it is; bytes that are not UTF-8 in their place escaped.
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"\xc5\x81ukasz data.csv", "'\xc5\x81ukasz data.csv'"},
      {"\xc5\x81ukasz's.csv", "\"\xc5\x81ukasz's.csv\""},
      {"x\xf0\x9f\x98\x80", "'x\xf0\x9f\x98\x80'"},
      {"bad\xc3x", "'bad'$'\\303''x'"},
      {"bad\xff", "'bad'$'\\377'"},
      {"x\xe2\x80", "'x'$'\\342\\200'"},
      {"x\xc0\xafy", "'x'$'\\300\\257''y'"},                   // overlong
      {"x\xed\xa0\x80y", "'x'$'\\355\\240\\200''y'"},          // a surrogate
      {"x\xf4\x90\x80\x80y", "'x'$'\\364\\220\\200\\200''y'"}, // past U+10FFFF
      // Characters that are not shown as characters of the line.
      {"\xc2\x85x", "''$'\\302\\205''x'"},            // C1 control
      {"x\xe2\x80\xa8y", "'x'$'\\342\\200\\250''y'"}, // line separator
      {"x\xef\xbf\xbe", "'x'$'\\357\\277\\276'"},     // noncharacter
  };
  for (const auto& c : cases)
    EXPECT_EQ(quoted(c.name, Shells::posix), c.expected)
        << "name " << ::testing::PrintToString(c.name);
}

// For cmd.exe and PowerShell: double quotes around every name.
TEST(Quoted, QuotesInDoubleQuotesForWindowsShells) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"in.csv", "\"in.csv\""},
      {"", "\"\""},
      {"O'Brien $x & y.csv", "\"O'Brien $x & y.csv\""},
      {"C:\\data\\in.csv", "\"C:\\data\\in.csv\""},
      // A backslash before the closing quote would escape it.
      {"out\\", "\"out\\\\\""},
      {"a\\b\\\\", "\"a\\b\\\\\\\\\""},
      // A double quote, doubled, with the backslashes in front of it.
      {"a\"b", "\"a\"\"b\""},
      {"a\\\"b", "\"a\\\\\"\"b\""},
      {"\xc5\x81ukasz data.csv", "\"\xc5\x81ukasz data.csv\""},
      // One ? for each character or stray byte that does not show.
      {"a\nb\tc", "\"a?b?c\""},
      {"bad\xc3x\xff", "\"bad?x?\""},
      {"x\xe2\x80\xa8y\\", "\"x?y\\\\\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quoted(c.name, Shells::windows), c.expected)
        << "name " << ::testing::PrintToString(c.name);
}

} // namespace
} // namespace linewright
