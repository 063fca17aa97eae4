#ifndef LINEWRIGHT_FRAME_TEXT_DOS_TEXT_H
#define LINEWRIGHT_FRAME_TEXT_DOS_TEXT_H

#include <cstdint>

/// The bytes of DOS text that every pass treats itself: lines end with CR
/// LF, and Ctrl-Z may mark the end of a file's text.
namespace linewright {

inline constexpr std::uint8_t carriage_return = 13;
inline constexpr std::uint8_t line_feed = 10;
inline constexpr std::uint8_t end_of_file_marker = 26;

constexpr bool is_line_end(std::uint8_t byte) {
  return byte == carriage_return || byte == line_feed;
}

} // namespace linewright

#endif
