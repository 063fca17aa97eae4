#include "tarvin/line_pass.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tarvin/field_window.h"
#include "tarvin/quote_rule.h"
#include "tarvin/run_writer.h"
#include "tarvin/wide_bits.h"

namespace linewright {

namespace {

bool wide_bits() {
#if defined(LINEWRIGHT_WIDE)
  static const bool supported = WideBits::supported();
  return supported;
#else
  return false;
#endif
}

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

// Where the plan makes one cut a line, or drops one stretch of fields and
// resumes after it (line_cuts.h: a cut that does not resume, and then
// perhaps one that does), lines whose commas for the cuts all come in their
// first window, before any quote of the other kind inside a quote, are
// edited by edit_lean_lines(), from the line's first byte, in one step
// each; any other line goes to edit_lines(), which also takes a line that
// the block cuts and the line that the pass comes to in the middle. A line
// in one step is faster than edit_lines() for it (bench/FIGURES.md, with
// two ways tried and left out: working out the exact rule there, and
// windows at a fixed stride, where every window pays for the quotes).
bool lean_plan(const LineCuts& cuts) {
  const std::size_t count = cuts.size();
  if (count == 0 || count > 2 || cuts[0].resumes)
    return false;
  return count == 1 ? !cuts[0].drops : cuts[0].drops && cuts[1].resumes;
}

// The line pass over one stretch of a block, on a copy of the pass's state
// handed back when it stops: with the state behind a reference the compiler
// left the wider path's classify() out of line (bench/FIGURES.md).
class LineEditor {
public:
  LineEditor(const PassState& state, ByteSink& result, const LineCuts& cuts, bool lean)
      : state_(state), result_(result), cuts_(cuts), lean_(lean) {}

  const PassState& state() const { return state_; }

  const std::uint8_t* edit_lines_portable(const std::uint8_t* at, const std::uint8_t* end) {
    return edit_lines_of<BaseBits>(at, end);
  }

#if defined(LINEWRIGHT_WIDE)
  LINEWRIGHT_WIDE const std::uint8_t* edit_lines_wide(const std::uint8_t* at,
                                                      const std::uint8_t* end) {
    return edit_lines_of<WideBits>(at, end);
  }
#else
  const std::uint8_t* edit_lines_wide(const std::uint8_t* at, const std::uint8_t* end) {
    return edit_lines_of<BaseBits>(at, end);
  }
#endif

private:
  // Where line ends are idle and nothing is held, from `at` on, up to the
  // block's end or the end-of-file marker, a line at a time: only its cuts
  // matter (line_cuts.h), each made at the comma that its place in the line
  // names, picked from the commas outside quotes without a step for each
  // comma before it; after the line's last cut nothing matters up to its
  // end, not commas, not quotes. Each line's first window starts at the
  // line's first byte, which no quote is open at. Returns where it stopped.
  // Faster than the field pass wherever it may go (bench/FIGURES.md).
  // With `Quoted` false, from where no quote is open to the block's end
  // stands no quote byte.
  // With `OneLine`, it stops after the first line end.
  template <typename Bits, bool Quoted, bool OneLine = false>
  [[gnu::always_inline]] const std::uint8_t* edit_lines(const std::uint8_t* at,
                                                        const std::uint8_t* end) {
    // Kept in locals: the writer's stores could change any member.
    const Cut* const cuts = cuts_.data();
    const std::size_t cut_count = cuts_.size();
    const std::uint8_t* const single_runs = cuts_.single_insertion_runs();
    // The commas of a line that its cuts take.
    const Position last_comma = cut_count == 0 ? 0 : cuts[cut_count - 1].comma;
    Position position = state_.counter.value(); // the line's commas so far
    std::size_t next = cuts_.first_after(position);
    bool dropping = next != 0 && cuts[next - 1].drops;
    bool skipping = next == cut_count;
    std::uint8_t quote = skipping ? 0 : state_.quote;
    const std::uint8_t* field = state_.field;
    const std::uint8_t* kept = dropping ? field : state_.kept;
    // Whether `at` is where a line starts, which no quote is open at.
    bool line_start = quote == 0;
    RunWriter out(result_, state_.block_end);
    while (at != end) {
      const std::uint8_t* line_end = nullptr;
      if (skipping) {
        // Only where the line ends matters.
        line_end = line_end_from<Bits>(at, end);
        if (line_end == end) {
          at = end;
          break;
        }
      } else {
        const auto n = std::min(FieldWindow::width, static_cast<std::size_t>(end - at));
        const FieldWindow window = window_of<Bits>(at, n);
        const std::uint64_t ends = window.ends;
        // The line's bytes in the window: those before its end.
        const std::uint64_t line = (ends & (0 - ends)) - 1;
        std::uint64_t commas = window.commas & line;
        if (Quoted) {
          const std::uint64_t d = window.double_quotes & line;
          const std::uint64_t a = window.apostrophes & line;
          if (!line_start) {
            commas &= ~quoted_in_line<Bits, true>(d, a, quote);
          } else {
            // Taking each quote as one that opens or closes is right up to
            // the first quote of the other kind inside a quote, the first
            // to close a quote while an odd number of double quotes stand
            // before it: where the line's cuts take no comma after it, or
            // there is none, that is all it takes: most lines, even on
            // exports like real ones (bench/FIGURES.md).
            const QuotesInTurn turns = quotes_in_turn<Bits>(d, a);
            const std::uint64_t right = commas & ~turns.inside & turns.right();
            if ((turns.wrong == 0) | (std::popcount(right) >= last_comma)) {
              commas = right;
              // Right where nothing is wrong; otherwise the cuts are all
              // made, and the quote left open goes unused.
              quote = turns.open;
            } else {
              commas &= ~quoted_in_line<Bits, false>(d, a, quote);
            }
          }
        }
        line_start = false;
        for (;;) {
          const Cut& cut = cuts[next];
          if constexpr (Bits::doubles_commas) {
            // A run of single insertions, one in front of each field, that
            // takes in every comma of the line left in the window: the
            // fields up to the last comma's are written at once, a comma in
            // front of the first and one more after each of their commas
            // (faster with 50 single insertions: bench/FIGURES.md).
            const auto count = static_cast<std::size_t>(std::popcount(commas));
            if (cut.comma == position + 1 && !dropping && count >= 2 &&
                single_runs[next] >= count) {
              const auto last = static_cast<unsigned>(63 - std::countl_zero(commas));
              const std::uint64_t doubled = commas & ~(std::uint64_t{1} << last);
              const std::uint8_t* const last_start = at + (63 - std::countl_zero(doubled)) + 1;
              out.run(kept, field);
              out.commas(1);
              const std::uint8_t* from = field;
              if (from < at) {
                out.run(from, at);
                from = at;
              }
              out.commas_doubled<Bits>(from, last_start, doubled >> (from - at));
              kept = last_start;
              field = at + last + 1;
              position += static_cast<Position>(count);
              commas = 0;
              next += count;
              // The next cut's comma is in a later window, if in this line:
              // going on to it to find that was slower.
              skipping = next == cut_count;
              break;
            }
          }
          // The cut's field starts at `start`; `after` follows its comma.
          const std::uint8_t* start = field;
          const std::uint8_t* after = field;
          Position need = cut.comma - position;
          if (need != 0) {
            // The need-th comma, a comma at a time: the cuts' commas come
            // early in a line, where BMI2's pdep, or counting first, was no
            // faster (bench/FIGURES.md).
            std::uint64_t rest = commas;
            for (; need > 1 && rest != 0; --need) {
              start = at + std::countr_zero(rest) + 1;
              rest &= rest - 1;
              ++position;
            }
            if (rest == 0) {
              field = start;
              break;
            }
            after = at + std::countr_zero(rest) + 1;
            commas = rest & (rest - 1);
            if (cut.resumes)
              start = after;
          }
          if (!cut.resumes) {
            if (!dropping)
              out.run(kept, start);
            out.commas(cut.inserts);
          }
          dropping = cut.drops;
          kept = start;
          position = cut.comma;
          field = after;
          if (++next == cut_count) {
            skipping = true;
            break;
          }
        }
        if (ends == 0) {
          at += n;
          continue;
        }
        line_end = at + std::countr_zero(ends);
      }
      // The line ends, unless it is the end-of-file marker that ends it,
      // which is left to edit_window().
      if (*line_end == end_of_file_marker) {
        at = line_end;
        at_marker_ = true;
        break;
      }
      // A field being dropped was the line's last, which is kept.
      if (dropping)
        kept = field;
      dropping = false;
      position = 0;
      next = 0;
      skipping = cut_count == 0;
      quote = 0;
      line_start = true;
      at = next_line(line_end, end);
      field = at;
      if (OneLine)
        break;
    }
    out.finish();
    state_.counter.reset();
    state_.counter.advance(position);
    state_.quote = skipping ? 0 : quote;
    state_.field = field;
    state_.kept = dropping ? field : kept;
    state_.skipping = skipping;
    return at;
  }

  enum class LeanStop : std::uint8_t { line, rest, marker };

  // Edits lines from `at`, where a line starts, while each is simple; stops
  // where a line starts that is not (LeanStop::line), where the rest of the
  // block is left to edit_lines() (LeanStop::rest: at a line start, or
  // after a line's cuts, looking for its end), or at the end-of-file marker
  // (LeanStop::marker). Leaves the pass's state as edit_lines() leaves it,
  // and counts the lines it took in `lines`.
  template <typename Bits, bool Quoted>
  [[gnu::always_inline]] const std::uint8_t* edit_lean_lines(const std::uint8_t* at,
                                                             const std::uint8_t* end,
                                                             LeanStop& stop, std::size_t& lines) {
    const Cut first = cuts_[0];
    const bool region = cuts_.size() == 2;
    // The commas a line needs: the last one ends the stretch dropped.
    const Position last = region ? cuts_[1].comma : first.comma;
    const Position resume = last;
    const std::uint8_t* kept = state_.kept;
    const std::uint8_t* after_cuts = at; // after the line's last cut
    bool in_line = false;                // stopped after a line's cuts
    std::size_t done = 0;                // counted here: the writer's stores could change `lines`
    RunWriter out(result_, state_.block_end);
    for (;;) {
      if (end - at < static_cast<std::ptrdiff_t>(FieldWindow::width)) {
        stop = LeanStop::rest;
        break;
      }
      const FieldWindow window = Bits::classify(at);
      const std::uint64_t ends = window.ends;
      const std::uint64_t line = (ends & (0 - ends)) - 1;
      std::uint64_t commas = window.commas & line;
      if (Quoted) {
        // Each quote taken to open or close is right up to the first quote
        // of the other kind inside a quote (edit_lines()).
        const QuotesInTurn turns =
            quotes_in_turn<Bits>(window.double_quotes & line, window.apostrophes & line);
        commas &= ~turns.inside & turns.right();
      }
      if (std::popcount(commas) < last) {
        stop = LeanStop::line;
        break;
      }
      // The line's end, found before the line is written: the next line
      // waits on it, and not on the writes.
      const std::uint8_t* line_end = at + std::countr_zero(ends);
      if (ends == 0)
        line_end = line_end_from<Bits>(at + FieldWindow::width, end);
      const std::uint8_t* start = at;
      for (Position k = 1; k < first.comma; ++k) {
        start = at + std::countr_zero(commas) + 1;
        commas &= commas - 1;
      }
      for (Position k = first.comma; k < resume; ++k)
        commas &= commas - 1;
      after_cuts = at + std::countr_zero(commas) + 1;
      out.run(kept, start);
      out.commas(first.inserts);
      kept = region ? after_cuts : start;
      ++done;
      if (line_end == end || *line_end == end_of_file_marker) {
        at = line_end;
        stop = line_end == end ? LeanStop::rest : LeanStop::marker;
        in_line = true;
        break;
      }
      at = next_line(line_end, end);
    }
    out.finish();
    lines += done;
    state_.counter.reset();
    state_.counter.advance(in_line ? last : 0);
    state_.quote = 0;
    state_.field = in_line ? after_cuts : at;
    state_.kept = kept;
    state_.skipping = in_line;
    return at;
  }

  // edit_lines() out of line, for what edit_lean_lines() leaves: its
  // first line alone when `one_line`.
  template <typename Bits, bool Quoted>
  const std::uint8_t* edit_lines_apart(const std::uint8_t* at, const std::uint8_t* end,
                                       bool one_line) {
    if constexpr (std::is_same_v<Bits, BaseBits>)
      return apart_portable(at, end, Quoted, one_line);
    else
      return apart_wide(at, end, Quoted, one_line);
  }

  [[gnu::noinline]] const std::uint8_t*
  apart_portable(const std::uint8_t* at, const std::uint8_t* end, bool quoted, bool one_line) {
    if (quoted)
      return one_line ? edit_lines<BaseBits, true, true>(at, end)
                      : edit_lines<BaseBits, true>(at, end);
    return one_line ? edit_lines<BaseBits, false, true>(at, end)
                    : edit_lines<BaseBits, false>(at, end);
  }

#if defined(LINEWRIGHT_WIDE)
  [[gnu::noinline]] LINEWRIGHT_WIDE const std::uint8_t*
  apart_wide(const std::uint8_t* at, const std::uint8_t* end, bool quoted, bool one_line) {
    if (quoted)
      return one_line ? edit_lines<WideBits, true, true>(at, end)
                      : edit_lines<WideBits, true>(at, end);
    return one_line ? edit_lines<WideBits, false, true>(at, end)
                    : edit_lines<WideBits, false>(at, end);
  }
#else
  const std::uint8_t* apart_wide(const std::uint8_t* at, const std::uint8_t* end, bool quoted,
                                 bool one_line) {
    return apart_portable(at, end, quoted, one_line);
  }
#endif

  // edit_lines(), with the lines that edit_lean_lines() takes taken there.
  template <typename Bits, bool Quoted>
  [[gnu::always_inline]] const std::uint8_t* edit_lines_leanly(const std::uint8_t* at,
                                                               const std::uint8_t* end) {
    at_marker_ = false;
    // Where more than 3 lines in 10 are left to edit_lines(), which each
    // cost more than a line edit_lines() takes in its stride, it takes the
    // rest of the block: a plan whose first cut comes late in the line
    // (tarvin 8 1, 12 1) was much slower without it (bench/FIGURES.md).
    std::size_t lean = 0;
    std::size_t apart = 0;
    while (at != end) {
      if (7 * apart > 3 * lean + 32)
        return edit_lines_apart<Bits, Quoted>(at, end, false);
      if (!(state_.counter.value() == 0 && state_.field == at && !state_.skipping)) {
        // In the middle of a line: edit_lines() takes it to its end.
        at = edit_lines_apart<Bits, Quoted>(at, end, true);
        if (at_marker_)
          return at;
        continue;
      }
      LeanStop stop = LeanStop::line;
      at = edit_lean_lines<Bits, Quoted>(at, end, stop, lean);
      if (stop == LeanStop::marker)
        return at;
      if (stop == LeanStop::rest)
        return edit_lines_apart<Bits, Quoted>(at, end, false);
      at = edit_lines_apart<Bits, Quoted>(at, end, true);
      ++apart;
      if (at_marker_)
        return at;
    }
    return at;
  }

  // Data without quotes, checked for a block at a time from where the
  // pass takes it line by line (which stops at the first quote byte), takes
  // a way that leaves the quotes out: faster on data without quotes, where
  // asking each line for a quote was slower on data with them
  // (bench/FIGURES.md).
  template <typename Bits>
  [[gnu::always_inline]] const std::uint8_t* edit_lines_of(const std::uint8_t* at,
                                                           const std::uint8_t* end) {
    if (state_.quote == 0 && !quote_among<Bits>(at, end))
      return lean_ ? edit_lines_leanly<Bits, false>(at, end) : edit_lines<Bits, false>(at, end);
    return lean_ ? edit_lines_leanly<Bits, true>(at, end) : edit_lines<Bits, true>(at, end);
  }

  PassState state_; // the pass's, copied in and back out
  ByteSink& result_;
  const LineCuts& cuts_;
  const bool lean_;        // edit_lean_lines() takes the simple lines
  bool at_marker_ = false; // edit_lines() stopped at the end-of-file marker
};

} // namespace

LinePass::LinePass(PassState& state, ByteSink& result, const EditPlan& plan)
    : state_(state), result_(result), cuts_(plan), wide_(wide_bits()), lean_(lean_plan(cuts_)) {}

const std::uint8_t* LinePass::edit(const std::uint8_t* at, const std::uint8_t* end) {
  LineEditor lines(state_, result_, cuts_, lean_);
  at = wide_ ? lines.edit_lines_wide(at, end) : lines.edit_lines_portable(at, end);
  state_ = lines.state();
  return at;
}

} // namespace linewright
