#ifndef LINEWRIGHT_TARVIN_LINE_STEPS_H
#define LINEWRIGHT_TARVIN_LINE_STEPS_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "frame/text/dos_text.h"
#include "frame/text/position_counter.h"
#include "tarvin/field_window.h"
#include "tarvin/line_cuts.h"
#include "tarvin/quote_rule.h"
#include "tarvin/run_writer.h"

// The steps of tarvin's line pass (line_pass.cc) along a line, each for
// both of its ways, a line in one step and a line window by window: where
// the line ends, where the next starts, its commas outside quotes in its
// first window, and its cuts in a window. Each is inlined into the pass,
// on the masks of `Bits` (field_window.h, wide_bits.h).

namespace linewright {

// Asks for the bytes 1 KiB after `at`, or the block's end `end` if it
// comes first, to be brought into the cache, where the pass will want them
// soon: the processor's own fetching ahead falls behind a pass that reads
// a line, works on it, and then reads the next. Asked for once a line;
// 1 KiB ahead is as good as the other distances tried (bench/FIGURES.md).
[[gnu::always_inline]] inline void fetch_ahead(const std::uint8_t* at, const std::uint8_t* end) {
  constexpr std::ptrdiff_t ahead = 1024;
  __builtin_prefetch(at + std::min(ahead, end - at));
}

// The first line end or marker from `at` on, or `end` when the block has
// none: 128 bytes at a time, where the block has them, so that a line of
// up to about 190 bytes takes one look after its first window. An index
// of each 4 KiB's line starts, found first, cost more than the wait
// (bench/FIGURES.md).
template <typename Bits>
[[gnu::always_inline]] inline const std::uint8_t* line_end_from(const std::uint8_t* at,
                                                                const std::uint8_t* end) {
  constexpr std::size_t width = FieldWindow::width;
  for (; static_cast<std::size_t>(end - at) >= 2 * width; at += 2 * width) {
    const std::uint64_t first = Bits::classify_ends(at).ends;
    const std::uint64_t second = Bits::classify_ends(at + width).ends;
    if ((first | second) != 0) {
      // Which window holds the end, by masks: it is as good as random.
      const std::uint64_t in_second = 0 - static_cast<std::uint64_t>(first == 0);
      return at + (width & in_second) + std::countr_zero(first | (second & in_second));
    }
  }
  while (at != end) {
    const auto n = std::min(width, static_cast<std::size_t>(end - at));
    const std::uint64_t ends = ends_of<Bits>(at, n).ends;
    if (ends != 0)
      return at + std::countr_zero(ends);
    at += n;
  }
  return end;
}

// Where the quote opened by `quote` and still open at `at` ends: the first
// byte from `at` on that closes it or ends the line, or `end` when the
// block has neither.
template <typename Bits>
[[gnu::always_inline]] inline const std::uint8_t*
quote_end_from(const std::uint8_t* at, const std::uint8_t* end, std::uint8_t quote) {
  for (; at != end; at += FieldWindow::width) {
    const auto n = std::min(FieldWindow::width, static_cast<std::size_t>(end - at));
    const FieldWindow window = window_of<Bits>(at, n);
    const std::uint64_t stops =
        window.ends | (quote == double_quote ? window.double_quotes : window.apostrophes);
    if (stops != 0)
      return at + std::countr_zero(stops);
    if (n < FieldWindow::width)
      break;
  }
  return end;
}

// Where the line after the line end at `line_end` starts: after an LF that
// follows it, which ends an empty line where nothing is done.
[[gnu::always_inline]] inline const std::uint8_t* next_line(const std::uint8_t* line_end,
                                                            const std::uint8_t* end) {
  const std::uint8_t* at = line_end + 1;
  fetch_ahead(at, end);
  if (at != end && *at == line_feed)
    ++at;
  return at;
}

// The commas of a line's part of a window, the bits `line` of `window`,
// that stand outside quotes, `quote` being the quote open at the window's
// start, and then at its end. In the line's first window (`line_start`),
// each quote taken to open or close is right wherever nothing is wrong, and
// otherwise for the `needed` commas of the line's cuts, when they come
// before the first wrong quote; the quote left open then goes unused.
template <typename Bits>
[[gnu::always_inline]] inline std::uint64_t
commas_outside_quotes(const FieldWindow& window, std::uint64_t line, bool line_start,
                      Position needed, std::uint8_t& quote) {
  const std::uint64_t commas = window.commas & line;
  const std::uint64_t d = window.double_quotes & line;
  const std::uint64_t a = window.apostrophes & line;
  if (!line_start)
    return commas & ~quoted_in_line<Bits, true>(d, a, quote);
  // Each quote taken to open or close (quotes_in_turn()): most lines, even
  // on exports like real ones, need no more (bench/FIGURES.md).
  const FirstWindowQuotes quotes = quotes_in_turn<Bits>(d, a);
  const std::uint64_t right = quotes.outside(commas);
  if ((quotes.wrong == 0) | (std::popcount(right) >= needed)) {
    quote = quotes.open;
    return right;
  }
  return commas & ~quoted_in_line<Bits, false>(d, a, quote);
}

// The cuts as a pass over a line reads them, kept in locals: the writer's
// stores could change any member.
struct CutList {
  const Cut* cuts;
  std::size_t count;
  const std::uint8_t* single_runs;
};

// Where the pass stands in a line, kept in locals too.
struct LinePlace {
  Position position;         // the line's commas so far
  std::size_t next;          // the next cut to make
  bool dropping;             // the fields from `field` on are dropped
  bool skipping;             // the line's cuts are all made
  const std::uint8_t* field; // where the current field starts
  const std::uint8_t* kept;  // where the stretch of kept fields starts
};

// Makes the line's cuts whose commas are among `commas`, the line's commas
// outside quotes in the window at `at`, from place.next on, each at the
// comma that its place in the line names, picked from `commas` without a
// step for each comma before it. Stops at the first cut whose comma is in a
// later window, or after the line's last cut (place.skipping).
template <typename Bits>
[[gnu::always_inline]] inline void make_cuts(const CutList& list, LinePlace& place, RunWriter& out,
                                             const std::uint8_t* at, std::uint64_t commas) {
  // The next cut's comma not in the window, as for most lines' first
  // window where the first cut comes late in the line: the current field
  // starts after the window's last comma.
  const auto in_window = static_cast<Position>(std::popcount(commas));
  if (list.cuts[place.next].comma - place.position > in_window) {
    if (commas != 0)
      place.field = at + (64 - std::countl_zero(commas));
    place.position += in_window;
    return;
  }
  for (;;) {
    const Cut& cut = list.cuts[place.next];
    if constexpr (Bits::doubles_commas) {
      // A run of single insertions, one in front of each field, that
      // takes in every comma of the line left in the window: the fields up
      // to the last comma's are written at once, a comma in front of the
      // first and one more after each of their commas (faster with 50
      // single insertions: bench/FIGURES.md).
      const auto count = static_cast<std::size_t>(std::popcount(commas));
      if (cut.comma == place.position + 1 && !place.dropping && count >= 2 &&
          list.single_runs[place.next] >= count) {
        const auto last = static_cast<unsigned>(63 - std::countl_zero(commas));
        const std::uint64_t doubled = commas & ~(std::uint64_t{1} << last);
        const std::uint8_t* const last_start = at + (63 - std::countl_zero(doubled)) + 1;
        out.run(place.kept, place.field);
        out.commas(1);
        const std::uint8_t* from = place.field;
        if (from < at) {
          out.run(from, at);
          from = at;
        }
        out.commas_doubled<Bits>(from, last_start, doubled >> (from - at));
        place.kept = last_start;
        place.field = at + last + 1;
        place.position += static_cast<Position>(count);
        place.next += count;
        // The next cut's comma is in a later window, if in this line:
        // going on to it to find that was slower.
        place.skipping = place.next == list.count;
        return;
      }
    }
    // The cut's field starts at `start`; `after` follows its comma.
    const std::uint8_t* start = place.field;
    const std::uint8_t* after = place.field;
    Position need = cut.comma - place.position;
    if (need != 0) {
      // The need-th comma, a comma at a time: the cuts' commas come early
      // in a line, where BMI2's pdep, or counting first, was no faster
      // (bench/FIGURES.md).
      std::uint64_t rest = commas;
      for (; need > 1 && rest != 0; --need) {
        start = at + std::countr_zero(rest) + 1;
        rest &= rest - 1;
        ++place.position;
      }
      if (rest == 0) {
        place.field = start;
        return;
      }
      after = at + std::countr_zero(rest) + 1;
      commas = rest & (rest - 1);
      if (cut.resumes)
        start = after;
    }
    if (!cut.resumes) {
      if (!place.dropping)
        out.run(place.kept, start);
      out.commas(cut.inserts);
    }
    place.dropping = cut.drops;
    place.kept = start;
    place.position = cut.comma;
    place.field = after;
    if (++place.next == list.count) {
      place.skipping = true;
      return;
    }
  }
}

} // namespace linewright

#endif
