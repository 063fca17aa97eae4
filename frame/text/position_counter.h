#ifndef LINEWRIGHT_FRAME_TEXT_POSITION_COUNTER_H
#define LINEWRIGHT_FRAME_TEXT_POSITION_COUNTER_H

#include <cstdint>

#include "frame/text/dos_text.h"

namespace linewright {

/// The position of a unit within its line. Columns are 16-bit, but the
/// counter is wide so that it never wraps: on a line longer than 32767 units
/// the later units have positions that no column can match.
using Position = std::int64_t;

/// Numbers the units of each line: a unit whose last byte is CR or LF has
/// position 0, every other unit (the end-of-file marker and end of input
/// included) one more than the unit before it. The counter is 0 when the
/// input is opened.
class PositionCounter {
public:
  /// A counter at the input's start, or, for a stretch that starts inside
  /// a line, after the `start` units of it that come before.
  explicit PositionCounter(Position start = 0) : value_(start) {}

  /// Counts a unit whose last byte is `last_byte` and returns its position.
  Position update(std::uint8_t last_byte) {
    value_ = is_line_end(last_byte) ? 0 : value_ + 1;
    return value_;
  }

  /// Counts the end of input and returns its position.
  Position update_at_end() { return ++value_; }

  /// Counts `units` units none of which ends with CR or LF.
  void advance(Position units) { value_ += units; }

  void reset() { value_ = 0; }

  Position value() const { return value_; }

private:
  Position value_ = 0;
};

} // namespace linewright

#endif
