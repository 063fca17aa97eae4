/*
 * Compiles the plan's first columns into a table of source indices and applies that table to one
 * line after another. The constructor fills the table column by column, then plan_chunks() turns
 * each 16 entries into shuffle masks. edit() copies the line's columns, puts a blank after them
 * and goes through the masks or the plain table. A constructor that returns early leaves usable_
 * and in_place_ false.
 */
#include "mosket/line_start.h"

#include <algorithm>
#include <cstring>

#include "frame/text/byte_lanes.h"

namespace linewright {

LineStart::LineStart(const EditPlan& plan, bool may_shuffle) {
  const Position idle_from = plan.idle_from();
  if (idle_from - 1 > static_cast<Position>(most_columns))
    return;
  std::size_t steps = 0;
  // Each step's end lies past its position, so this jumps from change to change and stops at the
  // first idle stretch that lasts.
  for (Position position = 1; position < idle_from; position = plan.at(position).end)
    ++steps;
  columns_ = static_cast<std::size_t>(idle_from - 1);
  std::size_t size = 0;
  for (std::size_t column = 1; column <= columns_; ++column) {
    const EditStep step = plan.at(static_cast<Position>(column));
    // Compared with the room left, as size plus a huge insertion count could wrap.
    if (step.inserts > most_bytes - size)
      return;
    for (std::uint64_t i = 0; i < step.inserts; ++i)
      from_[size++] = static_cast<std::uint16_t>(columns_);
    if (!step.dropped) {
      if (size == most_bytes)
        return;
      from_[size++] = static_cast<std::uint16_t>(column - 1);
    }
    // Insertions in front of a column count with that column, so a shorter line gets none for the
    // column after its last. Pairs (1, 1), (2, 1), (3, -2), (5, 2), (6, -1) give 2, 4, 4, 4, 7, 7.
    written_after_[column] = static_cast<std::uint16_t>(size);
    most_inserted_ = std::max(most_inserted_, size > column ? size - column : 0);
  }
  // Must come before in_place_ is decided, which reads shuffle_ and the chunks.
  plan_chunks(size, may_shuffle);
  // A few steps cost less one at a time than as lookups (bench/FIGURES.md,
  // mosket); in place, the shuffles cost less than the steps.
  usable_ = steps >= few_steps;
  const std::size_t chunks = (size + 15) / 16;
  in_place_ = shuffle_ && columns_ <= in_place_columns && size <= in_place_bytes &&
              std::all_of(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(chunks),
                          [](const Chunk& chunk) { return chunk.shuffles; });
  if (in_place_)
    in_place_chunks_ = chunks;
}

void LineStart::plan_chunks(std::size_t size, bool may_shuffle) {
  shuffle_ = may_shuffle && lanes::shuffling_supported();
  for (std::size_t first = 0; first < size; first += 16) {
    Chunk& chunk = chunks_[first / 16];
    std::size_t lowest = columns_;
    std::size_t highest = 0;
    for (std::size_t i = first; i < std::min(first + 16, size); ++i)
      if (from_[i] != columns_) {
        lowest = std::min<std::size_t>(lowest, from_[i]);
        highest = std::max<std::size_t>(highest, from_[i]);
      }
    // Still columns_ when the chunk takes no byte of the line, only blanks.
    if (lowest == columns_)
      lowest = highest = 0;
    // Two loads of 16 bytes from base reach 32 bytes. A chunk taking indices 5 to 24 has base 5
    // and is wide; index 24 becomes 19, which is lane 3 of the second load.
    chunk.shuffles = highest - lowest < 32;
    chunk.wide = highest - lowest >= 16;
    chunk.base = static_cast<std::uint16_t>(lowest);
    for (std::size_t lane = 0; lane < 16; ++lane) {
      const std::size_t i = first + lane;
      const bool taken = i < size && from_[i] != columns_;
      // 32 fits neither load, so both masks get 0x80, for which the shuffle gives 0, and the blank
      // can be OR-ed in.
      const std::size_t index = taken ? from_[i] - lowest : 32;
      chunk.low[lane] = index < 16 ? static_cast<std::uint8_t>(index) : 0x80;
      chunk.high[lane] = index >= 16 && index < 32 ? static_cast<std::uint8_t>(index - 16) : 0x80;
      chunk.blanks[lane] = i < size && !taken ? ' ' : 0;
    }
  }
}

// n is at most columns(). Source bytes from n up to the blank stay unset; only output past size(n)
// can draw on them.
void LineStart::edit(const std::uint8_t* line, std::size_t n, std::uint8_t* to) const {
  // The line's first columns, a blank after them, so that every byte of the
  // edit is one lookup, and 32 bytes to spare for a shuffle's loads.
  std::array<std::uint8_t, most_columns + 1 + 32> source;
  std::memcpy(source.data(), line, n);
  source[columns_] = ' ';
  if (shuffle_)
    edit_by_shuffle(source.data(), size(n), to);
  else
    edit_by_lookup(source.data(), 0, size(n), to);
}

void LineStart::edit_by_lookup(const std::uint8_t* source, std::size_t first, std::size_t last,
                               std::uint8_t* to) const {
  const std::uint16_t* from = from_.data();
  std::size_t i = first;
  // Four lookups a round, stored as one word.
  for (; i + 4 <= last; i += 4) {
    // The first lookup goes into the lowest byte, which little-endian memory stores first.
    const std::uint32_t word =
        std::uint32_t{source[from[i]]} | std::uint32_t{source[from[i + 1]]} << 8 |
        std::uint32_t{source[from[i + 2]]} << 16 | std::uint32_t{source[from[i + 3]]} << 24;
    std::memcpy(to + i, &word, 4);
  }
  for (; i < last; ++i)
    to[i] = source[from[i]];
}

// Run only where the processor has the shuffles; they take 0.6 to 0.7
// of the lookups' time (bench/FIGURES.md, mosket).
LINEWRIGHT_SHUFFLING void LineStart::edit_by_shuffle(const std::uint8_t* source, std::size_t size,
                                                     std::uint8_t* to) const {
  for (std::size_t first = 0; first < size; first += 16) {
    const Chunk& chunk = chunks_[first / 16];
    if (!chunk.shuffles) {
      // Lookups index the table and the output from the edit's start, so `to` is passed without an
      // offset here, unlike below.
      edit_by_lookup(source, first, std::min<std::size_t>(first + 16, size), to);
      continue;
    }
    write_chunk(to + first, source, chunk);
  }
}

} // namespace linewright
