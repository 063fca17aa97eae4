#ifndef LINEWRIGHT_PRUNEL_WALKED_COLUMNS_H
#define LINEWRIGHT_PRUNEL_WALKED_COLUMNS_H

#include <cstdint>

#include "frame/io/byte_sink.h"
#include "frame/text/position_counter.h"

namespace linewright {

/// Where copy_walked_columns() stopped: every byte before `at` is done
/// with, and `at` has `position` bytes of its line before it.
struct ColumnsStop {
  const std::uint8_t* at;
  Position position;
};

/// Whether copy_walked_columns() may copy the positions from `first` up
/// to, not including, `bound` into `result`: columns near a line's start.
bool walks_columns(Position first, Position bound, const ByteSink& result);

/// Copies the positions from `first` up to `bound` of the lines from `at`,
/// which follows a line end, towards `end`, the block's end, with their
/// line ends, many lines at a time (walk_lines in
/// frame/text/byte_scanner.h). Stops where the walk stops, or before a
/// line that more than 64 line ends come before; only where
/// walks_columns() says so.
ColumnsStop copy_walked_columns(const std::uint8_t* at, const std::uint8_t* end, Position first,
                                Position bound, ByteSink& result);

} // namespace linewright

#endif
