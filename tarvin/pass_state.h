#ifndef LINEWRIGHT_TARVIN_PASS_STATE_H
#define LINEWRIGHT_TARVIN_PASS_STATE_H

#include <cstdint>

#include "frame/text/position_counter.h"

namespace linewright {

/// Where tarvin's pass stands in its input: what its two ways through a
/// block, the field pass (field_pass.h) and the line pass (line_pass.h),
/// hand each other as they take turns. Fields that are kept as they are
/// stay in one stretch of the block, written together when a field that
/// changes, or the block's end, breaks it.
struct PassState {
  PositionCounter counter;
  std::uint8_t quote = 0; // the byte that opened the quote; 0 while closed
  /// The fields still to come in the line are idle and so are line ends:
  /// nothing matters up to the line's end.
  bool skipping = false;
  const std::uint8_t* kept = nullptr;  // where the stretch of kept fields starts
  const std::uint8_t* field = nullptr; // where the current field starts
  const std::uint8_t* block_end = nullptr;
};

} // namespace linewright

#endif
