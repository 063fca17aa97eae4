/*
 * Compiles an edit list into sorted breakpoints and a bitmap of quiet positions, so that runs of
 * units can be handled at once. The constructor evaluates the edit rule at each breakpoint, then
 * derives the bitmap and settled_from_ from those results, so its steps must keep their order.
 */
#include "frame/edit_plan.h"

#include <algorithm>
#include <limits>

namespace linewright {

namespace {

std::uint64_t inserts_at(const EditList& edits, Position position) {
  std::uint64_t inserts = 0;
  for (const EditPair& pair : edits)
    if (pair.count >= 0 && pair.column == position)
      inserts += static_cast<std::uint64_t>(pair.count);
  return inserts;
}

bool dropped_at(const EditList& edits, Position position) {
  return std::any_of(edits.begin(), edits.end(), [position](const EditPair& pair) {
    return pair.count < 0 && pair.column <= position && position < pair.bound();
  });
}

} // namespace

EditPlan::EditPlan(const EditList& edits) : edits_(edits) {
  auto add_start = [this](Position position) {
    if (position >= 1 && position <= first_unreached_)
      starts_[size_++] = position;
  };
  add_start(1);
  // This last breakpoint ends the walk in EditPlan::at, which looks for a start beyond the
  // position.
  add_start(first_unreached_);
  for (const EditPair& pair : edits) {
    if (pair.count > 0) {
      add_start(pair.column);
    } else if (pair.count < 0) {
      add_start(pair.column);
      add_start(pair.bound());
    }
  }
  // Sorting brings equal starts together, as std::unique removes only adjacent repeats.
  std::sort(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ = static_cast<std::size_t>(
      std::unique(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(size_)) -
      starts_.begin());
  for (std::size_t i = 0; i < size_; ++i) {
    inserts_[i] = inserts_at(edits, starts_[i]);
    dropped_[i] = dropped_at(edits, starts_[i]);
  }
  // Quiet positions, a range at a time.
  auto set_quiet = [this](Position from, Position to) {
    for (auto p = static_cast<std::size_t>(from); p < static_cast<std::size_t>(to);) {
      const std::size_t bit = p % 64;
      const std::size_t n = std::min<std::size_t>(64 - bit, static_cast<std::size_t>(to) - p);
      // Shifting a 64-bit value by 64 is undefined, so a full word gets its mask separately.
      const std::uint64_t ones = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
      quiet_[p / 64] |= ones << bit;
      p += n;
    }
  };
  // Position 0 lies below the first breakpoint, so its bit is set on its own.
  if (inserts_at(edits, 0) == 0 && !dropped_at(edits, 0))
    set_quiet(0, 1);
  // An insertion disturbs only its own position: {3, -2} and {8, 1} give starts 1, 3, 5, 8 and
  // 32768, and positions 1 to 2, 5 to 7 and 9 onward are quiet.
  for (std::size_t i = 0; i + 1 < size_; ++i)
    if (!dropped_[i])
      set_quiet(starts_[i] + (inserts_[i] != 0 ? 1 : 0), starts_[i + 1]);
  // From the last breakpoint on nothing happens; walk back over the
  // stretches that are quiet too.
  settled_from_ = first_unreached_;
  // For that same list the insertion at 8 ends the walk, leaving settled_from_ at 9.
  for (std::size_t i = size_ - 1; i-- > 0;) {
    if (dropped_[i])
      break;
    settled_from_ = starts_[i] + (inserts_[i] != 0 ? 1 : 0);
    if (inserts_[i] != 0)
      break;
  }
}

EditStep EditPlan::at_edge(Position position) const {
  if (position >= first_unreached_)
    return {0, false, std::numeric_limits<Position>::max()};
  // Units at position 0 end a line; the counter never goes below 0, but
  // answer by the rule for any position.
  return {inserts_at(edits_, position), dropped_at(edits_, position), position + 1};
}

} // namespace linewright
