#ifndef LINEWRIGHT_MOSKET_LINE_START_H
#define LINEWRIGHT_MOSKET_LINE_START_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/io/byte_sink.h"
#include "frame/text/byte_lanes.h"
#include "frame/text/edit_plan.h"

namespace linewright {

/// The edit of the first columns of a line, up to the last one the plan
/// touches, worked out once for the whole pass: for each byte of the edited
/// start, which byte of the line it is, or a blank. Many pairs then cost a
/// line no more than one: a stretch of lookups instead of a write for every
/// pair. Not usable when the plan has only a few steps there, or reaches too
/// far along a line, or inserts too much; the pass then edits step by step.
/// Where the shuffles do it all and the edit is short, it is made from the
/// line's bytes where they lie (in_place()), however few the steps.
class LineStart {
public:
  static constexpr std::size_t most_columns = 1024;
  static constexpr std::size_t most_bytes = 4096;
  static constexpr std::size_t few_steps = 4;
  /// The most columns and bytes of an edit made in place.
  static constexpr std::size_t in_place_columns = 128;
  static constexpr std::size_t in_place_bytes = 128;

  /// `may_shuffle` false keeps to lookups, as a processor without the
  /// shuffles of lanes::shuffling (SSSE3) does.
  explicit LineStart(const EditPlan& plan, bool may_shuffle = true);

  bool usable() const { return usable_; }

  /// Whether every chunk of the edit shuffles, the edit is short and
  /// reaches at most 128 columns along the line.
  bool in_place() const { return in_place_; }

  /// The bytes of all the chunks of the edit where in_place(): size(columns())
  /// rounded up to 16.
  std::size_t in_place_room() const { return 16 * in_place_chunks_; }

  /// How many columns the edit covers: every later one is idle.
  std::size_t columns() const { return columns_; }

  /// How many bytes the edit of a line's first `n` columns writes, n being
  /// columns() or less.
  std::size_t size(std::size_t n) const { return written_after_[n]; }

  /// The most bytes the edit of a line's first n columns writes beyond n,
  /// for any n up to columns().
  std::size_t most_inserted() const { return most_inserted_; }

  /// The room edit() needs for a line's first `n` columns: size(n) and up
  /// to 15 bytes more, which it may write over.
  std::size_t room(std::size_t n) const { return (size(n) + 15) / 16 * 16; }

  /// Writes the edit of the first `n` bytes of a line, which hold no line
  /// end, at `to`, which has room(n) bytes.
  void edit(const std::uint8_t* line, std::size_t n, std::uint8_t* to) const;

  /// Sixteen bytes of the edit made from the line at once with two shuffles
  /// (SSSE3), when the line's bytes they take lie within 32 of each other.
  struct Chunk {
    bool shuffles = false;
    bool wide = false;      // the bytes it takes span more than 16
    std::uint16_t base = 0; // the first of the line's bytes it takes
    // Each byte's index in the 16 line bytes from base, and in the 16 after
    // them; 0x80 where it is not taken from there.
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
    std::array<std::uint8_t, 16> blanks{}; // a blank where no line byte is taken
  };

  /// Where in_place(), the chunks of the edit, each 16 bytes of it: the
  /// edit of a line's first n columns (no line end among them) is the
  /// first size(n) bytes of them all, made from the line where it lies by
  /// write_chunk(). Each chunk reads from `base` up to 32 bytes after it, at
  /// most 160 from the line's start.
  std::size_t in_place_chunks() const { return in_place_chunks_; }
  const Chunk& chunk(std::size_t i) const { return chunks_[i]; }

  /// Writes at `to` the 16 bytes of the edit that `chunk` makes of the line
  /// at `line`. Run only where the processor has lanes::shuffling, in code
  /// under LINEWRIGHT_SHUFFLING or LINEWRIGHT_WIDE, into which it is inlined.
  LINEWRIGHT_SHUFFLING static void write_chunk(std::uint8_t* to, const std::uint8_t* line,
                                               const Chunk& chunk) {
    namespace shuffling = lanes::shuffling;
    using shuffling::load16;
    const std::uint8_t* from = line + chunk.base;
    shuffling::Bytes16 edited =
        shuffling::shuffle(load16(from), load16(chunk.low.data())) | load16(chunk.blanks.data());
    if (chunk.wide)
      edited = edited | shuffling::shuffle(load16(from + 16), load16(chunk.high.data()));
    shuffling::store16(to, edited);
  }

private:
  void plan_chunks(std::size_t size, bool may_shuffle);
  // The bytes from `first` to `last` of the edit, from `source`, the line's
  // first columns with a blank after them.
  void edit_by_lookup(const std::uint8_t* source, std::size_t first, std::size_t last,
                      std::uint8_t* to) const;
  void edit_by_shuffle(const std::uint8_t* source, std::size_t size, std::uint8_t* to) const;

  bool usable_ = false;
  bool shuffle_ = false; // the processor has lanes::shuffling
  bool in_place_ = false;
  std::size_t in_place_chunks_ = 0; // when in_place_, the chunks of the edit
  std::size_t columns_ = 0;
  std::size_t most_inserted_ = 0;
  // Index into the line's first columns; columns_ stands for a blank.
  std::array<std::uint16_t, most_bytes> from_{};
  std::array<std::uint16_t, most_columns + 1> written_after_{};
  std::array<Chunk, most_bytes / 16> chunks_{};
};

} // namespace linewright

#endif
