#include "mosket/line_start.h"

#include <cstring>

namespace linewright {

LineStart::LineStart(const EditPlan& plan) {
  const Position idle_from = plan.idle_from();
  if (idle_from - 1 > static_cast<Position>(most_columns))
    return;
  // A few steps cost less one at a time: with one pair (mosket 3 2) the
  // lookups took 0.14 s of user time against 0.10 s on 128 MiB.
  std::size_t steps = 0;
  for (Position position = 1; position < idle_from; position = plan.at(position).end)
    ++steps;
  if (steps < few_steps)
    return;
  columns_ = static_cast<std::size_t>(idle_from - 1);
  std::size_t size = 0;
  for (std::size_t column = 1; column <= columns_; ++column) {
    const EditStep step = plan.at(static_cast<Position>(column));
    if (step.inserts > most_bytes - size)
      return;
    for (std::uint64_t i = 0; i < step.inserts; ++i)
      from_[size++] = static_cast<std::uint16_t>(columns_);
    if (!step.dropped) {
      if (size == most_bytes)
        return;
      from_[size++] = static_cast<std::uint16_t>(column - 1);
    }
    written_after_[column] = static_cast<std::uint16_t>(size);
  }
  usable_ = true;
}

void LineStart::edit(const std::uint8_t* line, std::size_t n, std::uint8_t* to) const {
  // The line's first columns, and a blank after them, so that every byte of
  // the edit is one lookup.
  std::array<std::uint8_t, most_columns + 1> source;
  std::memcpy(source.data(), line, n);
  source[columns_] = ' ';
  const std::size_t size = written_after_[n];
  const std::uint16_t* from = from_.data();
  std::size_t i = 0;
  // Four lookups a round, stored as one word.
  for (; i + 4 <= size; i += 4) {
    const std::uint32_t word =
        std::uint32_t{source[from[i]]} | std::uint32_t{source[from[i + 1]]} << 8 |
        std::uint32_t{source[from[i + 2]]} << 16 | std::uint32_t{source[from[i + 3]]} << 24;
    std::memcpy(to + i, &word, 4);
  }
  for (; i < size; ++i)
    to[i] = source[from[i]];
}

} // namespace linewright
