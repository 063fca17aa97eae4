#ifndef LINEWRIGHT_FRAME_IO_QUOTED_H
#define LINEWRIGHT_FRAME_IO_QUOTED_H

#include <string>

namespace linewright {

/// The shells a quoted name is meant for.
enum class Shells {
  posix,   ///< sh, bash, zsh, ksh
  windows, ///< cmd.exe and PowerShell
};

/// A file name as a message shows it on this system: quoted(name, Shells::
/// windows) on Windows, quoted(name, Shells::posix) elsewhere.
std::string quoted(const char* name);

/// For Shells::windows, the name in double quotes, which cmd.exe and
/// PowerShell both read back as one word: "in.csv", "O'Brien data.csv",
/// "C:\data\x.csv". A backslash before a double quote that the quoting adds
/// is doubled ("out\\"), so that the C runtime's reading of a command line
/// does not take the quote for a character of the name. A double quote, which
/// no Windows name can hold, is written twice, as both shells and the C
/// runtime read it inside double quotes. Control bytes, bytes that are not
/// UTF-8 in their place, and characters that no terminal shows as a character
/// of the line are each written as ?, which Windows shows for a character it
/// cannot show and its wildcards take for any one character. Neither shell
/// has a way to keep what it expands inside double quotes from expanding: %
/// in cmd.exe, $ and ` in PowerShell are left as they are.
///
/// For Shells::posix, quoted so that it can be pasted back
/// into a POSIX shell as one word, the way GNU coreutils quotes names in its
/// messages. 'in.csv' and 'a b.csv'; an apostrophe closes the quote, is
/// written as \' and opens it again ('O'\''Brien;x.csv'), or, when nothing
/// else in the name means anything inside double quotes, the whole name is
/// in double quotes ("O'Brien.csv"). Control bytes, bytes that are not UTF-8
/// in their place, and characters that no terminal shows as a character of
/// the line (C1 controls, the line and paragraph separators, noncharacters)
/// are written as escapes inside $'...': 'a'$'\n''b', 'x'$'\303''y'. Any
/// other UTF-8 character is written as it is. The message stays one line and
/// shows where the name ends.
std::string quoted(const char* name, Shells shells);

} // namespace linewright

#endif
