#ifndef LINEWRIGHT_MOSKET_WALKED_LINES_H
#define LINEWRIGHT_MOSKET_WALKED_LINES_H

#include <cstdint>

#include "frame/io/byte_sink.h"
#include "frame/text/position_counter.h"
#include "mosket/line_start.h"

namespace linewright {

/// Where edit_walked_lines() stopped: every byte before `at` is edited,
/// and `at` has `position` bytes of its line before it.
struct WalkStop {
  const std::uint8_t* at;
  Position position;
};

/// Whether edit_walked_lines() may edit the lines of a plan whose line ends
/// are idle (`line_ends_idle`) and whose line starts `start` edits, into
/// `result`.
bool walks_lines(bool line_ends_idle, const LineStart& start, const ByteSink& result);

/// Edits the lines from `at`, which follows a line end, towards `end`,
/// the block's end, many lines at a time (walk_lines in
/// frame/text/byte_scanner.h): each line's start as `start` edits it in
/// place, and everything after it, up to the next line's start, kept as it
/// is. Stops where the walk stops; only where walks_lines() says so.
WalkStop edit_walked_lines(const std::uint8_t* at, const std::uint8_t* end, const LineStart& start,
                           ByteSink& result);

} // namespace linewright

#endif
