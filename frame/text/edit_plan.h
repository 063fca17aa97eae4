#ifndef LINEWRIGHT_FRAME_TEXT_EDIT_PLAN_H
#define LINEWRIGHT_FRAME_TEXT_EDIT_PLAN_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/text/edit_list.h"
#include "frame/text/position_counter.h"

namespace linewright {

/// What the edit list does from one position on.
struct EditStep {
  /// Insertion units to write in front of the unit at the asked position.
  std::uint64_t inserts = 0;
  /// Whether the units from the asked position up to `end` are dropped.
  bool dropped = false;
  /// The first position after the asked one at which anything changes: the
  /// units in between get no insertions and share `dropped`.
  Position end = 0;
};

/// The edit list compiled for passes that handle runs of units at once. At
/// every position it does what the edit list does there, one unit at a time:
/// all insertion pairs of a column add up (their units are all the same
/// byte), and a unit covered by any deletion range is dropped once. A unit
/// that gets no insertion and is kept is idle.
class EditPlan {
public:
  explicit EditPlan(const EditList& edits);

  /// The step for the unit at `position`, which is 0 or more. A line's
  /// first positions, where passes ask most, come from a table: walking the
  /// breakpoints at each of tarvin's fields was slower with many pairs
  /// (bench/FIGURES.md).
  EditStep at(Position position) const {
    if (position < static_cast<Position>(first_.size()))
      return first_[static_cast<std::size_t>(position)];
    return walk(position);
  }

  /// True when the unit at `position` (0 or more) is idle. tarvin asks at
  /// every field: a bitmap answers at once, where asking at() walks the
  /// breakpoints, which with many pairs was slower (bench/FIGURES.md).
  bool idle(Position position) const {
    if (position >= beyond_columns)
      return true;
    const auto p = static_cast<std::size_t>(position);
    return (idle_[p / 64] >> (p % 64) & 1u) != 0;
  }

  /// The first position from which on every unit, however far along its
  /// line, is idle.
  Position idle_from() const { return idle_from_; }

private:
  /// Columns are 16-bit: no column reaches this position or any later one.
  static constexpr Position beyond_columns = 32768;

  EditStep walk(Position position) const {
    if (position >= beyond_columns)
      return {0, false, position + 1};
    // The last breakpoint at or before `position`; starts_[0] is 1 and the
    // last one is beyond_columns. Lists are short: a forward walk.
    std::size_t i = 1;
    while (starts_[i] <= position)
      ++i;
    --i;
    return {starts_[i] == position ? inserts_[i] : 0, dropped_[i], starts_[i + 1]};
  }

  /// at(0) to at(63), each equal to what walk() gives (at(0), the line
  /// end's, apart: walk() knows only positions from 1 on).
  std::array<EditStep, 64> first_{};
  /// Breakpoints: positions 1 to beyond_columns at which an insertion stands
  /// or the dropped state may change, strictly ascending, each with what
  /// happens there. The first of the size_ is always 1 and the last always
  /// beyond_columns, so size_ is 2 or more and walk() stops inside them.
  std::array<Position, 2 * max_edit_pairs + 2> starts_{};
  std::array<std::uint64_t, 2 * max_edit_pairs + 2> inserts_{};
  std::array<bool, 2 * max_edit_pairs + 2> dropped_{};
  std::size_t size_ = 0;
  /// 1 or more: every position from it on is idle (position 0, the line
  /// end's, is told by idle(0) alone).
  Position idle_from_ = 1;
  /// Bit p set exactly when at(p) is idle, for p below beyond_columns.
  std::array<std::uint64_t, beyond_columns / 64> idle_{};
};

} // namespace linewright

#endif
