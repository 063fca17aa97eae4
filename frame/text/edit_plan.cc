/*
 * Turns an edit list into tables by position. The constructor gathers the positions where the
 * inserts or the dropping can change, sorts them, and evaluates the list once at each. Idle ranges
 * are derived from those results, and first_ is filled last.
 */
#include "frame/text/edit_plan.h"

#include <algorithm>

namespace linewright {

namespace {

// Pairs at the same column add up: (5, 2) and (5, 3) give 5 at position 5.
std::uint64_t inserts_at(const EditList& edits, Position position) {
  std::uint64_t inserts = 0;
  for (const EditPair& pair : edits)
    if (pair.count >= 0 && pair.column == position)
      inserts += static_cast<std::uint64_t>(pair.count);
  return inserts;
}

// The range is half open: (5, -3) drops 5, 6 and 7, and bound() is 8. If bound() wraps to below
// the column, the pair drops nothing.
bool dropped_at(const EditList& edits, Position position) {
  return std::any_of(edits.begin(), edits.end(), [position](const EditPair& pair) {
    return pair.count < 0 && pair.column <= position && position < pair.bound();
  });
}

} // namespace

EditPlan::EditPlan(const EditList& edits) {
  // Evaluated separately, since add_start rejects position 0.
  const EditStep at_line_end{inserts_at(edits, 0), dropped_at(edits, 0), 1};
  auto add_start = [this](Position position) {
    if (position >= 1 && position <= beyond_columns)
      starts_[size_++] = position;
  };
  // These two enclose every other start, so each stretch between them has a start and an end.
  add_start(1);
  add_start(beyond_columns);
  for (const EditPair& pair : edits) {
    if (pair.count > 0) {
      add_start(pair.column);
    } else if (pair.count < 0) {
      add_start(pair.column);
      add_start(pair.bound());
    }
  }
  // std::unique removes only adjacent duplicates, hence the sort first.
  std::sort(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ = static_cast<std::size_t>(
      std::unique(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(size_)) -
      starts_.begin());
  for (std::size_t i = 0; i < size_; ++i) {
    inserts_[i] = inserts_at(edits, starts_[i]);
    dropped_[i] = dropped_at(edits, starts_[i]);
  }
  // Idle positions, a range at a time.
  auto set_idle = [this](Position from, Position to) {
    // Fills one 64-bit word per step: from 60 to 70 it sets 4 bits in the first word, then 6 in
    // the next. A full word avoids the undefined shift by 64.
    for (auto p = static_cast<std::size_t>(from); p < static_cast<std::size_t>(to);) {
      const std::size_t bit = p % 64;
      const std::size_t n = std::min<std::size_t>(64 - bit, static_cast<std::size_t>(to) - p);
      const std::uint64_t ones = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
      idle_[p / 64] |= ones << bit;
      p += n;
    }
  };
  if (at_line_end.inserts == 0 && !at_line_end.dropped)
    set_idle(0, 1);
  // An insert affects just the first position of its stretch: with inserts at 5 and the next start
  // at 9, positions 6 to 8 are idle.
  for (std::size_t i = 0; i + 1 < size_; ++i)
    if (!dropped_[i])
      set_idle(starts_[i] + (inserts_[i] != 0 ? 1 : 0), starts_[i + 1]);
  // From the last breakpoint on every unit is idle; walk back over the
  // stretches that are idle too.
  idle_from_ = beyond_columns;
  // Starts at the stretch before the last breakpoint. A dropped stretch ends the walk unchanged;
  // one with inserts at 5 ends it with idle_from_ at 6.
  for (std::size_t i = size_ - 1; i-- > 0;) {
    if (dropped_[i])
      break;
    idle_from_ = starts_[i] + (inserts_[i] != 0 ? 1 : 0);
    if (inserts_[i] != 0)
      break;
  }
  first_[0] = at_line_end;
  for (std::size_t position = 1; position < first_.size(); ++position)
    first_[position] = walk(static_cast<Position>(position));
}

} // namespace linewright
