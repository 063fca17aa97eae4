/*
 * Turns a file name into one line of message text in a single pass up to its terminating null, so
 * `name` must not be null.
 */
#include "frame/io_error.h"

namespace linewright {

std::string quoted(const char* name) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text(1, '\'');
  for (const char* at = name; *at != '\0'; ++at) {
    // Unsigned, because where char is signed a UTF-8 byte from 0x80 up would be negative and pass
    // the `< 0x20` test.
    const auto byte = static_cast<unsigned char>(*at);
    switch (byte) {
    case '\n':
      text += "\\n";
      break;
    case '\r':
      text += "\\r";
      break;
    case '\t':
      text += "\\t";
      break;
    case '\'':
      text += "\\'";
      break;
    default:
      if (byte < 0x20 || byte == 0x7f) {
        text += "\\x";
        // High half first: 0x1b gives 1, then b.
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0xf]);
      } else {
        text.push_back(*at);
      }
    }
  }
  text.push_back('\'');
  return text;
}

} // namespace linewright
