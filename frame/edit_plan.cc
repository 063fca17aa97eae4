#include "edit_plan.h"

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
  add_start(first_unreached_);
  for (const EditPair& pair : edits) {
    if (pair.count > 0) {
      add_start(pair.column);
    } else if (pair.count < 0) {
      add_start(pair.column);
      add_start(pair.bound());
    }
  }
  std::sort(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ = static_cast<std::size_t>(
      std::unique(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(size_)) -
      starts_.begin());
  for (std::size_t i = 0; i < size_; ++i) {
    inserts_[i] = inserts_at(edits, starts_[i]);
    dropped_[i] = dropped_at(edits, starts_[i]);
  }
  auto set_quiet = [this](Position p) {
    quiet_[static_cast<std::size_t>(p) / 64] |= std::uint64_t{1} << (p % 64);
  };
  if (inserts_at(edits, 0) == 0 && !dropped_at(edits, 0))
    set_quiet(0);
  for (std::size_t i = 0; i + 1 < size_; ++i) {
    if (dropped_[i])
      continue;
    for (Position p = starts_[i] + (inserts_[i] != 0 ? 1 : 0); p < starts_[i + 1]; ++p)
      set_quiet(p);
  }
  settled_from_ = first_unreached_;
  while (settled_from_ > 1 && quiet(settled_from_ - 1))
    --settled_from_;
}

EditStep EditPlan::at_edge(Position position) const {
  if (position >= first_unreached_)
    return {0, false, std::numeric_limits<Position>::max()};
  // Units at position 0 end a line; the counter never goes below 0, but
  // answer by the rule for any position.
  return {inserts_at(edits_, position), dropped_at(edits_, position), position + 1};
}

} // namespace linewright
