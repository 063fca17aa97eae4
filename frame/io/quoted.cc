#include "frame/io/quoted.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/io/platform.h"

namespace linewright {

namespace {

// A byte that means nothing inside double quotes, or anywhere in a shell
// word: a name made of these and apostrophes can go in double quotes.
bool plain_in_double_quotes(unsigned char byte, std::size_t at) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
    return true;
  switch (byte) {
  case ' ':
  case '%':
  case '\'':
  case '+':
  case ',':
  case '-':
  case '.':
  case '/':
  case ':':
  case '@':
  case ']':
  case '_':
    return true;
  case '#': // a comment, or the home folder, only at a word's start
  case '~':
    return at == 0;
  default:
    return false;
  }
}

// Whether the character of the given code needs no escape: one that a
// terminal shows in its place on the line.
bool shows_as_itself(std::uint32_t code) {
  if (code < 0x20 || (code >= 0x7f && code < 0xa0))
    return false; // C0 and C1 controls, and DEL
  if (code == 0x2028 || code == 0x2029)
    return false; // line and paragraph separators
  if ((code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) == 0xfffe)
    return false; // noncharacters
  return true;
}

// The length of the UTF-8 sequence at the start of `text` and its code, or
// a length of 0 when the bytes there are not one: a lone continuation byte,
// a sequence cut short, an overlong form, a surrogate or a code past
// U+10FFFF.
std::size_t utf8_sequence(std::string_view text, std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
    low = lead == 0xe0 ? 0xa0 : 0x80;
    high = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  if (text.size() < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
      return 0;
    code = (code << 6) | (next & 0x3fu);
  }
  return length;
}

// One byte as an escape inside $'...'.
void append_escape(std::string& text, unsigned char byte) {
  static constexpr char letters[] = "abtnvfr"; // bytes 7 to 13
  text.push_back('\\');
  if (byte >= 7 && byte <= 13) {
    text.push_back(letters[byte - 7]);
    return;
  }
  text.push_back(static_cast<char>('0' + (byte >> 6)));
  text.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  text.push_back(static_cast<char>('0' + (byte & 7)));
}

// The name in double quotes for cmd.exe and PowerShell.
std::string quoted_for_windows(std::string_view bytes) {
  std::string text(1, '"');
  std::size_t backslashes = 0; // in a row, just written
  const auto before_quote = [&] { text.append(backslashes, '\\'); };
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint32_t code = 0;
    const std::size_t length = utf8_sequence(bytes.substr(at), code);
    if (length == 0 || !shows_as_itself(code)) {
      text.push_back('?');
      backslashes = 0;
      at += length == 0 ? 1 : length;
      continue;
    }
    if (code == '"') {
      before_quote();
      text.append("\"\"");
    } else {
      text.append(bytes.substr(at, length));
    }
    backslashes = code == '\\' ? backslashes + 1 : 0;
    at += length;
  }
  before_quote();
  text.push_back('"');
  return text;
}

} // namespace

std::string quoted(const char* name) {
  return quoted(name, platform::windows_shells ? Shells::windows : Shells::posix);
}

std::string quoted(const char* name, Shells shells) {
  const std::string_view bytes(name);
  if (shells == Shells::windows)
    return quoted_for_windows(bytes);
  // First pass: is there an apostrophe, and could the whole name go in
  // double quotes?
  bool apostrophe = false;
  bool plain = true;
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint32_t code = 0;
    const std::size_t length = utf8_sequence(bytes.substr(at), code);
    if (length == 0 || !shows_as_itself(code)) {
      plain = false;
      break;
    }
    if (length == 1) {
      apostrophe = apostrophe || code == '\'';
      plain = plain_in_double_quotes(static_cast<unsigned char>(code), at);
      if (!plain)
        break;
    }
    at += length;
  }
  if (apostrophe && plain)
    return std::string("\"").append(bytes).append("\"");

  // In single quotes, with each run of bytes to escape in $'...' of its own
  // between them.
  std::string text(1, '\'');
  bool escaping = false;
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint32_t code = 0;
    std::size_t length = utf8_sequence(bytes.substr(at), code);
    const bool escape = length == 0 || !shows_as_itself(code);
    if (escape != escaping)
      text.append(escape ? "'$'" : "''");
    escaping = escape;
    if (length == 0)
      length = 1; // not UTF-8: this one byte is escaped, and the next looked at afresh
    for (std::size_t i = 0; i < length; ++i) {
      const char byte = bytes[at + i];
      if (escape)
        append_escape(text, static_cast<unsigned char>(byte));
      else if (byte == '\'')
        text.append("'\\''");
      else
        text.push_back(byte);
    }
    at += length;
  }
  text.push_back('\'');
  return text;
}

} // namespace linewright
