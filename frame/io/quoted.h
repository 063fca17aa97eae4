#ifndef LINEWRIGHT_FRAME_IO_QUOTED_H
#define LINEWRIGHT_FRAME_IO_QUOTED_H

#include <string>

namespace linewright {

/// A file name as a message shows it: quoted so that it can be pasted back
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
std::string quoted(const char* name);

} // namespace linewright

#endif
