#include "tarvin/line_pass.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "frame/text/byte_lanes.h"
#include "tarvin/field_window.h"
#include "tarvin/line_steps.h"
#include "tarvin/quote_rule.h"
#include "tarvin/run_writer.h"
#include "tarvin/wide_bits.h"

namespace linewright {

namespace {

constexpr std::size_t width = FieldWindow::width;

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

  // Data without quotes, checked for a block at a time from where the
  // pass takes it line by line (which stops at the first quote byte), takes
  // a way that leaves the quotes out: faster on data without quotes, where
  // asking each line for a quote was slower on data with them
  // (bench/FIGURES.md).
  template <typename Bits>
  [[gnu::always_inline]] const std::uint8_t* edit(const std::uint8_t* at, const std::uint8_t* end) {
    if (state_.quote == 0 && !quote_among<Bits>(at, end))
      return edit_lines_leanly<Bits, false>(at, end);
    return edit_lines_leanly<Bits, true>(at, end);
  }

private:
  // edit_lines(), with the lines that edit_lean_lines() takes taken there,
  // where the plan is lean.
  template <typename Bits, bool Quoted>
  [[gnu::always_inline]] const std::uint8_t* edit_lines_leanly(const std::uint8_t* at,
                                                               const std::uint8_t* end) {
    at_marker_ = false;
    if (lean_) {
      // In the middle of a line, edit_lines() takes it to its end.
      if (state_.counter.value() != 0 || state_.field != at || state_.skipping)
        at = edit_line_apart<Bits, Quoted>(at, end);
      if (at != end && !at_marker_)
        at = cuts_.size() == 2 ? edit_lean_lines<Bits, Quoted, true>(at, end)
                               : edit_lean_lines<Bits, Quoted, false>(at, end);
      if (at == end || at_marker_)
        return at;
    }
    return edit_lines<Bits, Quoted, false>(at, end);
  }

  // edit_lines() for the one line from `at`, in a function of its own on
  // the path, out of edit_lean_lines()'s loop, which it would slow.
  template <typename Bits, bool Quoted>
  const std::uint8_t* edit_line_apart(const std::uint8_t* at, const std::uint8_t* end) {
    return lanes::on_path(typename Bits::Path{}, [this, at, end](auto) {
      return edit_lines<Bits, Quoted, true>(at, end);
    });
  }

  // Where line ends are idle and nothing is held, from `at` on, up to the
  // block's end or the end-of-file marker, a line at a time: only its cuts
  // matter (line_cuts.h, make_cuts()); after the line's last cut nothing
  // matters up to its end, not commas, not quotes. Each line's first
  // window starts at the line's first byte, which no quote is open at.
  // Returns where it stopped. Faster than the field pass wherever it may go
  // (bench/FIGURES.md). With `Quoted` false, from where no quote is open to
  // the block's end stands no quote byte. With `OneLine`, it stops after
  // the first line end.
  template <typename Bits, bool Quoted, bool OneLine>
  [[gnu::always_inline]] const std::uint8_t* edit_lines(const std::uint8_t* at,
                                                        const std::uint8_t* end) {
    const CutList list{cuts_.data(), cuts_.size(), cuts_.single_insertion_runs()};
    // The commas of a line that its cuts take.
    const Position last_comma = list.count == 0 ? 0 : list.cuts[list.count - 1].comma;
    LinePlace place{};
    place.position = state_.counter.value();
    place.next = cuts_.first_after(place.position);
    place.dropping = place.next != 0 && list.cuts[place.next - 1].drops;
    place.skipping = place.next == list.count;
    place.field = state_.field;
    place.kept = place.dropping ? place.field : state_.kept;
    std::uint8_t quote = place.skipping ? 0 : state_.quote;
    // Whether `at` is where a line starts, which no quote is open at.
    bool line_start = quote == 0;
    RunWriter out(result_, state_.block_end);
    while (at != end) {
      const std::uint8_t* line_end = nullptr;
      if (place.skipping) {
        // Only where the line ends matters.
        line_end = line_end_from<Bits>(at, end);
        if (line_end == end) {
          at = end;
          break;
        }
      } else {
        const auto n = std::min(width, static_cast<std::size_t>(end - at));
        const FieldWindow window = window_of<Bits>(at, n);
        const std::uint64_t ends = window.ends;
        // The line's bytes in the window: those before its end.
        const std::uint64_t line = (ends & (0 - ends)) - 1;
        const std::uint64_t commas =
            Quoted ? commas_outside_quotes<Bits>(window, line, line_start, last_comma, quote)
                   : window.commas & line;
        line_start = false;
        make_cuts<Bits>(list, place, out, at, commas);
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
      const std::uint8_t* const kept = place.dropping ? place.field : place.kept;
      at = next_line(line_end, end);
      place = {0, 0, false, list.count == 0, at, kept};
      quote = 0;
      line_start = true;
      if (OneLine)
        break;
    }
    out.finish();
    state_.counter.reset();
    state_.counter.advance(place.position);
    state_.quote = place.skipping ? 0 : quote;
    state_.field = place.field;
    state_.kept = place.dropping ? place.field : place.kept;
    state_.skipping = place.skipping;
    return at;
  }

  // Edits lines from `at`, where a line starts, each in one step where its
  // cuts' commas all come in its first window before any wrong quote
  // (doubles_first()), any other by edit_lines(). Stops at the
  // end-of-file marker, or where it leaves the rest of the block to
  // edit_lines(): at a line start with less than a window to go, or at the
  // block's end after a line's cuts, or where more than 3 lines in 10 were
  // left to edit_lines(), which each cost more than a line edit_lines()
  // takes in its stride (a plan whose first cut comes late in the line,
  // tarvin 8 1 or 12 1, was much slower without it: bench/FIGURES.md).
  // Leaves the pass's state as edit_lines() leaves it. `Region`: the plan
  // drops one stretch of fields and resumes after it, rather than making
  // one cut.
  template <typename Bits, bool Quoted, bool Region>
  [[gnu::always_inline]] const std::uint8_t* edit_lean_lines(const std::uint8_t* at,
                                                             const std::uint8_t* end) {
    const Cut first = cuts_[0];
    // The commas a line needs: the last one ends the stretch dropped.
    const Position last = Region ? cuts_[1].comma : first.comma;
    const std::uint8_t* kept = state_.kept;
    const std::uint8_t* after_cuts = at; // after the line's last cut
    bool in_line = false;                // stopped after a line's cuts
    std::size_t lean_lines = 0;
    std::size_t apart = 0;
    RunWriter out(result_, state_.block_end);
    for (;;) {
      if (end - at < static_cast<std::ptrdiff_t>(width))
        break;
      const FieldWindow window = Bits::classify(at);
      const std::uint64_t ends = window.ends;
      const std::uint64_t line = (ends & (0 - ends)) - 1;
      std::uint64_t commas = window.commas & line;
      FirstWindowQuotes quotes{};
      if (Quoted) {
        // The quotes after the line's end change no bit of the line: the
        // prefix XORs, which wait on nothing but the masks, look only
        // behind each bit (bench/FIGURES.md).
        quotes = doubles_first<Bits>(window.double_quotes, window.apostrophes);
        commas = quotes.outside(commas);
        quotes.wrong &= line;
      }
      if (std::popcount(commas) < last) {
        // No comma for the first cut, where the line ends in the window, or
        // where the quote that the window leaves open runs to the line's
        // end: the line stays as it is.
        const std::uint8_t* line_end = ends != 0 ? at + std::countr_zero(ends)
                                       : quotes.open != 0
                                           ? quote_end_from<Bits>(at + width, end, quotes.open)
                                           : end;
        if (std::popcount(commas) < first.comma && quotes.wrong == 0 && line_end != end &&
            is_line_end(*line_end)) {
          ++lean_lines;
          at = next_line(line_end, end);
          continue;
        }
        if (7 * ++apart > 3 * lean_lines + 32)
          break;
        out.finish();
        state_.counter.reset();
        state_.quote = 0;
        state_.field = at;
        state_.kept = kept;
        state_.skipping = false;
        at = edit_line_apart<Bits, Quoted>(at, end);
        if (at == end || at_marker_)
          return at;
        kept = state_.kept;
        out.resume();
        continue;
      }
      // The line's end, found before the line is written: the next line
      // waits on it, and not on the writes.
      const std::uint8_t* line_end = at + std::countr_zero(ends);
      if (ends == 0)
        line_end = line_end_from<Bits>(at + width, end);
      const std::uint8_t* start = at;
      for (Position k = 1; k < first.comma; ++k) {
        start = at + std::countr_zero(commas) + 1;
        commas &= commas - 1;
      }
      for (Position k = first.comma; k < last; ++k)
        commas &= commas - 1;
      after_cuts = at + std::countr_zero(commas) + 1;
      out.run(kept, start);
      out.commas(first.inserts);
      kept = Region ? after_cuts : start;
      ++lean_lines;
      if (line_end == end || *line_end == end_of_file_marker) {
        at = line_end;
        at_marker_ = line_end != end;
        in_line = true;
        break;
      }
      at = next_line(line_end, end);
    }
    out.finish();
    state_.counter.reset();
    state_.counter.advance(in_line ? last : 0);
    state_.quote = 0;
    state_.field = in_line ? after_cuts : at;
    state_.kept = kept;
    state_.skipping = in_line;
    return at;
  }

  PassState state_; // the pass's, copied in and back out
  ByteSink& result_;
  const LineCuts& cuts_;
  const bool lean_;        // edit_lean_lines() takes the simple lines
  bool at_marker_ = false; // stopped at the end-of-file marker
};

} // namespace

LinePass::LinePass(PassState& state, ByteSink& result, const EditPlan& plan)
    : state_(state), result_(result), cuts_(plan), lean_(lean_plan(cuts_)) {}

const std::uint8_t* LinePass::edit(const std::uint8_t* at, const std::uint8_t* end) {
  LineEditor lines(state_, result_, cuts_, lean_);
  at =
      lanes::on_widest_path([&](auto path) { return lines.edit<BitsOn<decltype(path)>>(at, end); });
  state_ = lines.state();
  return at;
}

} // namespace linewright
