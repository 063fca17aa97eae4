#ifndef LINEWRIGHT_FRAME_EDIT_PLAN_H
#define LINEWRIGHT_FRAME_EDIT_PLAN_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/edit_list.h"
#include "frame/position_counter.h"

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

/// The edit list compiled for a pass that handles runs of units at once. It
/// gives, for every position, exactly what apply_edit_list does there: all
/// insertion pairs of a column add up (their units are all the same byte),
/// and a unit covered by any deletion range is dropped once.
class EditPlan {
public:
  explicit EditPlan(const EditList& edits);

  /// The step for the unit at `position` (0 or more).
  EditStep at(Position position) const {
    if (position <= 0 || position >= first_unreached_)
      return at_edge(position);
    // The last breakpoint at or before `position`; starts_[0] is 1 and the
    // last one is first_unreached_. Lists are short: a forward walk.
    std::size_t i = 1;
    while (starts_[i] <= position)
      ++i;
    --i;
    return {starts_[i] == position ? inserts_[i] : 0, dropped_[i], starts_[i + 1]};
  }

  /// The first position from which on every unit, however far along its
  /// line, gets no insertion and is kept.
  Position settled_from() const { return settled_from_; }

  /// True when the unit at `position` gets no insertion and is kept.
  bool quiet(Position position) const {
    if (position >= first_unreached_)
      return true;
    if (position < 0) {
      const EditStep step = at(position);
      return step.inserts == 0 && !step.dropped;
    }
    const auto p = static_cast<std::size_t>(position);
    return (quiet_[p / 64] >> (p % 64) & 1u) != 0;
  }

private:
  /// Columns are 16-bit: from this position on nothing is ever inserted or
  /// dropped.
  static constexpr Position first_unreached_ = 32768;

  EditStep at_edge(Position position) const;

  EditList edits_;
  // Breakpoints: positions 1 to first_unreached_ at which an insertion stands
  // or the dropped state changes, ascending, each with what happens there.
  std::array<Position, 2 * max_edit_pairs + 2> starts_{};
  std::array<std::uint64_t, 2 * max_edit_pairs + 2> inserts_{};
  std::array<bool, 2 * max_edit_pairs + 2> dropped_{};
  std::size_t size_ = 0;
  Position settled_from_ = 1;
  std::array<std::uint64_t, first_unreached_ / 64> quiet_{};
};

} // namespace linewright

#endif
