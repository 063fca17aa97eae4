#include "mosket/mosket_pass.h"

#include <algorithm>

#include "frame/text/byte_scanner.h"
#include "frame/text/position_counter.h"
#include "mosket/line_start.h"
#include "mosket/walked_lines.h"

namespace linewright {

namespace {

constexpr std::uint8_t blank = ' ';

// The bytes a pass keeps stay in one stretch of the block, written only
// when an insertion or a dropped byte breaks it: most of a line, its line
// end and the start of the next line usually go out together.
class KeptStretch {
public:
  KeptStretch(ByteSink& result, std::span<const std::uint8_t> block)
      : result_(result), start_(block.data()), block_end_(block.data() + block.size()) {}

  /// Writes `count` blanks in front of the byte at `at`.
  void insert(const std::uint8_t* at, std::uint64_t count) {
    if (count == 0)
      return;
    flush(at);
    result_.fill(blank, count);
  }

  /// Leaves out the bytes from `at` up to `end`.
  void drop(const std::uint8_t* at, const std::uint8_t* end) {
    flush(at);
    start_ = end;
  }

  /// Writes, in place of the `n` bytes from `at`, the start of a line as
  /// `line_start` edits it; false, with nothing written, when the edit does
  /// not fit in the result's buffer.
  bool replace(const std::uint8_t* at, std::size_t n, const LineStart& line_start) {
    const std::size_t room = line_start.room(n);
    if (room > result_.capacity())
      return false;
    drop(at, at + n);
    line_start.edit(at, n, result_.room(room));
    result_.commit(line_start.size(n));
    return true;
  }

  /// Writes the kept bytes before `at`.
  void flush(const std::uint8_t* at) {
    result_.write_in_block(start_, static_cast<std::size_t>(at - start_), block_end_);
    start_ = at;
  }

  /// Goes on from `at`, every byte before it written otherwise.
  void restart(const std::uint8_t* at) { start_ = at; }

private:
  ByteSink& result_;
  /// The first kept byte not yet written: never past the byte being
  /// edited, so that every insertion, written after a flush, lands in the
  /// input's order.
  const std::uint8_t* start_;
  const std::uint8_t* block_end_;
};

// Edits the bytes from `begin` to `end`, none of which ends a line: a
// line's start at once when it can, then a stretch that the plan treats
// alike at a time.
void edit_between_line_ends(const std::uint8_t* begin, const std::uint8_t* end,
                            PositionCounter& counter, const EditPlan& plan,
                            const LineStart& line_start, KeptStretch& kept) {
  Position position = counter.value() + 1;
  counter.advance(static_cast<Position>(end - begin));
  if (position == 1 && line_start.usable() &&
      kept.replace(begin, std::min(line_start.columns(), static_cast<std::size_t>(end - begin)),
                   line_start))
    return;
  // From idle_from() on, the rest is kept as it is.
  while (begin != end && position < plan.idle_from()) {
    const EditStep step = plan.at(position);
    const auto n = static_cast<std::size_t>(
        std::min<Position>(step.end - position, static_cast<Position>(end - begin)));
    kept.insert(begin, step.inserts);
    if (step.dropped)
      kept.drop(begin, begin + n);
    begin += n;
    position += static_cast<Position>(n);
  }
}

} // namespace

void mosket_pass(ByteSource& input, ByteSink& result, const EditPlan& plan) {
  PositionCounter counter(input.line_position());
  const EditStep line_end = plan.at(0);
  const bool line_ends_idle = plan.idle(0);
  const LineStart line_start(plan);
  const bool walks = walks_lines(line_ends_idle, line_start, result);
  ByteScanner<carriage_return, line_feed, end_of_file_marker> scanner;
  for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
    scanner.reset(block.data(), block.data() + block.size());
    KeptStretch kept(result, block);
    const auto edit_line_end = [&](const std::uint8_t* at) {
      kept.insert(at, line_end.inserts);
      if (line_end.dropped)
        kept.drop(at, at + 1);
    };
    const std::uint8_t* next = block.data();
    for (const std::uint8_t* at = scanner.next();; at = scanner.next()) {
      edit_between_line_ends(next, at, counter, plan, line_start, kept);
      if (at == scanner.end()) {
        kept.flush(at);
        break;
      }
      const Position position = counter.update(*at);
      if (*at == end_of_file_marker) {
        // Never written, but insertions at its position are.
        kept.flush(at);
        result.fill(blank, plan.at(position).inserts);
        return;
      }
      // A line end is one byte, or the two of CR LF taken together: one
      // step less for every line, which short lines feel (bench/FIGURES.md).
      const std::uint8_t* after = at + 1;
      if (*at == carriage_return && after != scanner.end() && *after == line_feed) {
        scanner.next(); // the LF
        ++after;
      }
      if (!line_ends_idle) {
        edit_line_end(at);
        if (after - at == 2)
          edit_line_end(at + 1);
      }
      next = after;
      if (walks && scanner.end() - next >= line_walk_reach) {
        // Many lines at once, as far as the walk goes.
        kept.flush(next);
        const WalkStop stop = edit_walked_lines(next, scanner.end(), line_start, result);
        next = stop.at;
        counter.reset();
        counter.advance(stop.position);
        scanner.reset(next, scanner.end());
        kept.restart(next);
      }
    }
  }
  // A stretch of whole lines that more lines follow has no end of input.
  if (input.input_ended())
    result.fill(blank, plan.at(counter.update_at_end()).inserts);
}

} // namespace linewright
