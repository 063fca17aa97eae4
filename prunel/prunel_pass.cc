/*
 * Copies a range of columns from each line, block by block. The scanner stops at line ends and the
 * end-of-file marker, and the counter carries the position in the line across blocks. After a line
 * end with enough input behind it, copy_walked_columns() takes over until it stops.
 */
#include "prunel/prunel_pass.h"

#include <algorithm>

#include "frame/text/byte_scanner.h"
#include "frame/text/position_counter.h"
#include "prunel/walked_columns.h"

namespace linewright {

void prunel_pass(ByteSource& input, ByteSink& result, Number first_column, Number column_count) {
  const Position first = first_column;
  const Position bound = wrap_number(first_column + column_count);
  // A line end counts as position 0, so a range from -1 up to 3 takes it once more.
  const bool line_ends_twice = first <= 0 && 0 < bound;
  const bool walks = walks_columns(first, bound, result);
  PositionCounter counter(input.line_position());
  ByteScanner<carriage_return, line_feed, end_of_file_marker> scanner;
  for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
    scanner.reset(block.data(), block.data() + block.size());
    const std::uint8_t* stretch = block.data();
    for (const std::uint8_t* at = scanner.next();; at = scanner.next()) {
      // The bytes from `stretch` to `at` have the positions start to stop - 1.
      const Position start = counter.value() + 1;
      const Position stop = start + (at - stretch);
      const Position from = std::max(start, first);
      const Position to = std::min(stop, bound);
      // With first 3, bound 6 and a stretch at positions 1 to 4, stop is 5 and two bytes go out,
      // from offset 2.
      if (from < to)
        result.write_in_block(stretch + (from - start), static_cast<std::size_t>(to - from),
                              scanner.end());
      counter.advance(stop - start);
      if (at == scanner.end())
        break;
      if (*at == end_of_file_marker)
        return;
      counter.update(*at);
      result.put(*at);
      if (line_ends_twice)
        result.put(*at);
      stretch = at + 1;
      if (walks && scanner.end() - stretch >= line_walk_reach) {
        // Many lines at once, as far as the walk goes.
        const ColumnsStop walked =
            copy_walked_columns(stretch, scanner.end(), first, bound, result);
        stretch = walked.at;
        // The walk can stop inside a line; without its position, the rest would count from column
        // 1.
        counter.reset();
        counter.advance(walked.position);
        scanner.reset(stretch, scanner.end());
      }
    }
  }
}

} // namespace linewright
