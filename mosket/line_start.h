#ifndef LINEWRIGHT_MOSKET_LINE_START_H
#define LINEWRIGHT_MOSKET_LINE_START_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/byte_sink.h"
#include "frame/edit_plan.h"

namespace linewright {

/// The edit of the first columns of a line, up to the last one the plan
/// touches, worked out once for the whole pass: for each byte of the edited
/// start, which byte of the line it is, or a blank. Many pairs then cost a
/// line no more than one: a stretch of lookups instead of a write for every
/// pair. Not usable when the plan has only a few steps there, or reaches too
/// far along a line, or inserts too much; the pass then edits step by step.
class LineStart {
public:
  static constexpr std::size_t most_columns = 1024;
  static constexpr std::size_t most_bytes = 4096;
  static constexpr std::size_t few_steps = 4;

  explicit LineStart(const EditPlan& plan);

  bool usable() const { return usable_; }

  /// How many columns the edit covers: every later one is idle.
  std::size_t columns() const { return columns_; }

  /// How many bytes the edit of a line's first `n` columns writes, n being
  /// columns() or less.
  std::size_t size(std::size_t n) const { return written_after_[n]; }

  /// Writes the edit of the first `n` bytes of a line, which hold no line
  /// end, at `to`, which has room for size(n) bytes.
  void edit(const std::uint8_t* line, std::size_t n, std::uint8_t* to) const;

private:
  bool usable_ = false;
  std::size_t columns_ = 0;
  // Index into the line's first columns; columns_ stands for a blank.
  std::array<std::uint16_t, most_bytes> from_{};
  std::array<std::uint16_t, most_columns + 1> written_after_{};
};

} // namespace linewright

#endif
