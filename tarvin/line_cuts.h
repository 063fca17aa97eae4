#ifndef LINEWRIGHT_TARVIN_LINE_CUTS_H
#define LINEWRIGHT_TARVIN_LINE_CUTS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/text/edit_list.h"
#include "frame/text/edit_plan.h"

namespace linewright {

/// One place along a line where the edit plan changes what is written:
/// in front of the field at some position p, insertions are written, or
/// fields start to be dropped, or stop being dropped.
struct Cut {
  /// The comma, counted along the line from 1, at which the cut is made:
  /// the one that ends the field at p, which must end with a comma to have
  /// that position, or, for a cut that only stops dropping, the one before
  /// it, after which that field starts.
  Position comma = 0;
  /// Commas to write in front of the field at p.
  std::uint64_t inserts = 0;
  /// Whether the fields from p on are dropped, up to the next cut.
  bool drops = false;
  /// Whether the cut only stops dropping: it writes nothing.
  bool resumes = false;
};

/// The edit plan as the cuts along a line, in order, for a pass in which
/// line ends are idle: after the last cut every field is idle, and in
/// front of the first every field is kept.
class LineCuts {
public:
  explicit LineCuts(const EditPlan& plan);

  std::size_t size() const { return size_; }
  const Cut* data() const { return cuts_.data(); }
  const Cut& operator[](std::size_t i) const { return cuts_[i]; }

  /// For each cut, how many cuts from it on each write one comma in front
  /// of their field and nothing else, at commas one after another: the
  /// fields of such a run can be written at once, their commas doubled (0
  /// when the cut is not such a cut).
  const std::uint8_t* single_insertion_runs() const { return single_runs_.data(); }

  /// The first cut made at a comma after the `commas`-th of a line, or
  /// size() when there is none.
  std::size_t first_after(Position commas) const {
    std::size_t i = 0;
    while (i < size_ && cuts_[i].comma <= commas)
      ++i;
    return i;
  }

private:
  // A cut at each breakpoint of the plan, and one where the last deletion
  // range ends.
  std::array<Cut, 2 * max_edit_pairs + 3> cuts_{};
  std::array<std::uint8_t, 2 * max_edit_pairs + 4> single_runs_{};
  std::size_t size_ = 0;
};

} // namespace linewright

#endif
