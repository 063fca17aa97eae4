#ifndef LINEWRIGHT_WENDAR_JOINED_LINES_H
#define LINEWRIGHT_WENDAR_JOINED_LINES_H

#include <cstdint>

#include "frame/io/byte_sink.h"

namespace linewright {

/// Where join_lines() stopped: the lines of A before `a` are joined with
/// those of B before `b`, and both are where a line starts.
struct JoinStop {
  const std::uint8_t* a;
  const std::uint8_t* b;
  bool a_written; // A's line before `a` is written, B's line from `b` not yet
};

/// The bytes join_lines() needs from where a line starts to the end of its
/// input's block, for either input.
inline constexpr std::ptrdiff_t join_reach = 256;

/// Joins lines of A, from `a` in a block that goes on to `a_end`, with
/// lines of B, from `b` in a block that goes on to `b_end`, both where a
/// line starts, many lines at a time: the line ends of 64 bytes of each
/// input are found at once, and each line moved in a few stores of 64
/// bytes, with no call. Stops before a pair of lines in which either line
/// ends within join_reach of its block's end, or A's line holds a CR that
/// no LF follows, or either ends at the end-of-file marker: the pass takes
/// that pair its own way.
JoinStop join_lines(const std::uint8_t* a, const std::uint8_t* a_end, const std::uint8_t* b,
                    const std::uint8_t* b_end, ByteSink& result);

} // namespace linewright

#endif
