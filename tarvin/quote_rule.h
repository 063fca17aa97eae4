#ifndef LINEWRIGHT_TARVIN_QUOTE_RULE_H
#define LINEWRIGHT_TARVIN_QUOTE_RULE_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "frame/text/dos_text.h"
#include "tarvin/field_window.h"

// tarvin's quote rule: a comma inside double quotes or apostrophes does not
// end a field. Read a byte at a time along a line, a double quote or an
// apostrophe opens a quote where none is open and the same byte closes it;
// a line end or the end-of-file marker ends the field, and any quote with
// it. A byte stands inside quotes from an opening quote up to (not
// including) its closing one: a comma there does not end its field.
//
// quoted_by_rule() is that reading, a byte at a time, and the form every
// other one is held to (quote_rule_test.cc, on random windows). The others
// work the same out on the masks of a window (field_window.h), each for
// the place where the pass uses it:
// - quoted_from(): a stretch of one line from some bit on, a round for each
//   change of the kind of quote that rules; what the others fall back to.
// - quoted_line_by_line(): a window of several lines, by quoted_from().
// - quoted_bytes(): the same for all the window's lines at once, with no
//   branch; the field pass, window by window.
// - quoted_in_line(): one line's part of a window, from the line's start or
//   with a quote carried in; the line pass.
// - quotes_in_turn(): each quote taken to open or close, and where that
//   stops being right; the line pass, in a line's first window where it
//   goes window by window.
// - doubles_first(): the double quotes paired first, then the apostrophes
//   outside them, and where that stops being right; the line pass, in a
//   line's first window where it takes the line in one step.

namespace linewright {

/// The quote rule read a byte at a time, as the pass reads a field: which
/// of the `size` bytes at `bytes` (64 at most) stand inside quotes; `open`
/// is the quote open before the first byte (0: none) and becomes the one
/// open after the last. A comma needs no step of its own: one read while no
/// quote is open ends its field, and the next field starts with none open.
constexpr std::uint64_t quoted_by_rule(const std::uint8_t* bytes, std::size_t size,
                                       std::uint8_t& open) {
  std::uint64_t inside = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    if (is_line_end(byte) || byte == end_of_file_marker) {
      open = 0; // the field ends, and the next starts with no quote open
      continue;
    }
    if (open == 0) {
      if (byte == double_quote || byte == apostrophe)
        open = byte;
    } else if (byte == open) {
      open = 0;
    }
    if (open != 0)
      inside |= std::uint64_t{1} << i;
  }
  return inside;
}

/// The bytes from bit `from` up to (not including) bit `to`, 64 at most.
constexpr std::uint64_t bits_between(unsigned from, unsigned to) {
  const std::uint64_t below_to = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return below_to & ~((std::uint64_t{1} << from) - 1);
}

/// Which bytes of a stretch of one line stand inside quotes, from an
/// opening quote up to (not including) its closing one: the stretch starts
/// at bit `from` (below 64) and goes on to the window's end, and
/// `double_quotes` and `apostrophes` hold its quote bytes alone. `open` is
/// the quote open at `from` (0: none), and becomes the one open after bit
/// 63. The kind of quote that opens first rules, and a prefix XOR of its
/// quotes gives its stretches at once; where a quote of the other kind
/// stands outside them, that kind rules from there on, one round for each
/// change. The bits before `from` are 0.
inline std::uint64_t quoted_from(std::uint64_t double_quotes, std::uint64_t apostrophes,
                                 unsigned from, std::uint8_t& open) {
  std::uint8_t quote = open;
  std::uint64_t rest = ~std::uint64_t{0} << from; // the bits from `from` on
  if (quote == 0) {
    const std::uint64_t quotes = (double_quotes | apostrophes) & rest;
    if (quotes == 0)
      return 0;
    // The first quote opens, and counts as the first of its kind.
    from = static_cast<unsigned>(std::countr_zero(quotes));
    rest = ~std::uint64_t{0} << from;
    quote = (double_quotes >> from & 1) != 0 ? double_quote : apostrophe;
  }
  // Open before `from` (carried in): every bit flips.
  std::uint64_t flip = open != 0 ? rest : 0;
  std::uint64_t inside = 0;
  for (;;) {
    const bool by_double = quote == double_quote;
    const std::uint64_t same = by_double ? double_quotes : apostrophes;
    const std::uint64_t other = by_double ? apostrophes : double_quotes;
    const std::uint64_t by_quote = (prefix_xor(same & rest) ^ flip) & rest;
    const std::uint64_t outside = other & rest & ~by_quote;
    if (outside == 0) {
      open = (by_quote >> 63) != 0 ? quote : 0;
      return inside | by_quote;
    }
    // A quote of the other kind outside: it opens there.
    from = static_cast<unsigned>(std::countr_zero(outside));
    inside |= by_quote & ~(~std::uint64_t{0} << from);
    rest = ~std::uint64_t{0} << from;
    quote = by_double ? apostrophe : double_quote;
    flip = 0;
  }
}

/// Which bytes of one line's part of a window stand inside quotes, the part
/// starting at bit 0 and `double_quotes` and `apostrophes` holding its
/// quote bytes alone; `open` is the quote open at bit 0 and becomes the one
/// open after bit 63. The first quote's kind rules, its quotes paired by a
/// prefix XOR; the first quote of the other kind outside its stretches
/// opens that kind, which rules from there, paired by a prefix XOR of its
/// own: no branch for up to one change of the ruling kind, a round for each
/// change after that. Without `Carried`, no quote is open at bit 0.
template <typename Bits, bool Carried>
[[gnu::always_inline]] inline std::uint64_t
quoted_in_line(std::uint64_t double_quotes, std::uint64_t apostrophes, std::uint8_t& open) {
  const std::uint64_t quotes = double_quotes | apostrophes;
  const bool carried = Carried && open != 0;
  // The bits from the first quote on, or all when a quote is carried in;
  // none when there is neither.
  const std::uint64_t first = carried ? 1 : quotes & (0 - quotes);
  const std::uint64_t ruled = 0 - first;
  const bool by_double = carried ? open == double_quote : (double_quotes & first) != 0;
  // Chosen by masks: which kind rules is as good as random, and the
  // compilers make a branch of a choice between two values (measured:
  // bench/FIGURES.md, tarvin).
  const std::uint64_t pick = 0 - static_cast<std::uint64_t>(by_double);
  const std::uint64_t either_quote = double_quotes ^ apostrophes;
  const std::uint64_t same = apostrophes ^ (either_quote & pick);
  const std::uint64_t other = same ^ either_quote;
  // No quote of the ruling kind stands before the first quote.
  std::uint64_t by_first = 0;
  std::uint64_t changed = 0; // the other kind's bits from its first quote outside on
  std::uint64_t by_other = 0;
  if constexpr (Carried) {
    // A window after a line's first: each kind's prefix XOR is worked out
    // before the quote carried in is known, which only picks between them,
    // as it is the one value that a window hands to the next. The other
    // kind's prefix XOR from its first quote outside on is its whole one,
    // turned over unless it is odd at that quote. In a line's first window,
    // where nothing is carried in, the same was slower (bench/FIGURES.md).
    const std::uint64_t parity_d = Bits::prefix_xor(double_quotes);
    const std::uint64_t parity_a = Bits::prefix_xor(apostrophes);
    const std::uint64_t either_parity = parity_d ^ parity_a;
    const std::uint64_t same_parity = parity_a ^ (either_parity & pick);
    const std::uint64_t other_parity = same_parity ^ either_parity;
    by_first = (same_parity ^ (0 - static_cast<std::uint64_t>(carried))) & ruled;
    const std::uint64_t outside = other & ruled & ~by_first;
    const std::uint64_t change = outside & (0 - outside);
    changed = 0 - change;
    const std::uint64_t turn = static_cast<std::uint64_t>((other_parity & change) == 0);
    by_other = (other_parity ^ (0 - turn)) & changed;
  } else {
    by_first = Bits::prefix_xor(same) & ruled;
    const std::uint64_t outside = other & ruled & ~by_first;
    changed = 0 - (outside & (0 - outside));
    by_other = Bits::prefix_xor(other & changed) & changed;
  }
  if ((same & changed & ~by_other) != 0)
    return quoted_from(double_quotes, apostrophes, 0, open);
  const std::uint64_t inside = (by_first & ~changed) | by_other;
  // The quote open at the end, by masks too.
  constexpr std::uint64_t either = double_quote ^ apostrophe;
  const std::uint64_t last_kind = apostrophe ^ (either & pick) ^ (either & (0 - (changed >> 63)));
  open = static_cast<std::uint8_t>(last_kind & (0 - (inside >> 63)));
  return inside;
}

/// Which bytes of a window stand inside quotes, line by line, one quote
/// after another, `window_ends` being its line ends and markers: a line end or marker ends every
/// quote, and each line's stretch in the window starts with none open. `open` is the quote open at
/// the window's start (0: none) and becomes the one open at its end. Only
/// the quote bytes in `double_quotes` and `apostrophes` count.
inline std::uint64_t quoted_line_by_line(std::uint64_t window_ends, std::uint64_t double_quotes,
                                         std::uint64_t apostrophes, std::uint8_t& open) {
  std::uint64_t inside = 0;
  unsigned from = 0;
  for (std::uint64_t ends = window_ends;; ends &= ends - 1) {
    const unsigned to = ends == 0 ? 64 : static_cast<unsigned>(std::countr_zero(ends));
    const std::uint64_t line = bits_between(from, to);
    inside |= quoted_from(double_quotes & line, apostrophes & line, from, open) & line;
    if (ends == 0)
      return inside;
    open = 0;
    from = to + 1;
    if (from == 64)
      return inside;
  }
}

/// Bit operations on a window cut into lines by the bits of `ends`, its
/// line ends and markers.
namespace by_line {

/// Each bit set when an odd number of the bits of `bits` from the start of
/// its line up to and including it are set (and `odd_before`, for the
/// window's first line); 0 at the line ends. The prefix XOR of the whole
/// window is put right at each line's start with the value it had at the
/// line end before: those values, spread over their lines.
template <typename Bits>
[[gnu::always_inline]] inline std::uint64_t parity(std::uint64_t bits, std::uint64_t ends,
                                                   bool odd_before) {
  const std::uint64_t all = Bits::prefix_xor(bits) ^ (odd_before ? ~std::uint64_t{0} : 0);
  const std::uint64_t odd_ends = ends & all;
  // Each odd line end's value, carried up to the next line end.
  return all ^ (((~ends + (odd_ends << 1)) & ends) - odd_ends);
}

/// The bits from each bit of `from` (one a line at most) up to the line's
/// end, not including it: the carry of an addition runs up through every
/// bit that is not a line end.
constexpr std::uint64_t to_line_end(std::uint64_t from, std::uint64_t ends) {
  return ((~ends + (from << 1)) & ends) - from;
}

/// The first bit of `bits` at or after each bit of `starts` (a line's first
/// byte, one a line at most) in the same line.
constexpr std::uint64_t first(std::uint64_t bits, std::uint64_t ends, std::uint64_t starts) {
  const std::uint64_t stops = bits | ends;
  return (~stops + starts) & stops & bits;
}

} // namespace by_line

/// Which bytes of a window stand inside quotes, `window_ends` being its line
/// ends and markers, from an opening quote up to (not including) its
/// closing one, line by line, when the window begins
/// inside a quote opened by `open` (0: outside); `open` becomes the quote
/// still open at the window's end. Only the quote bytes in `double_quotes`
/// and `apostrophes` count. In each line the first quote's kind rules, and
/// each kind's quotes pair up by a prefix XOR that starts again at every
/// line end; where a quote of the other kind stands outside the ruling
/// kind's stretches, that kind rules from there to the line's end, its own
/// prefix XOR started again there. All of it without a branch, for every
/// line of the window at once; only a line in which the ruling kind
/// changes twice in the window takes the quotes one by one, by
/// quoted_line_by_line(): few windows do, even on exports like real ones,
/// where a loop over each line's quotes cost more (bench/FIGURES.md).
template <typename Bits>
[[gnu::always_inline]] inline std::uint64_t
quoted_bytes(std::uint64_t window_ends, std::uint64_t double_quotes, std::uint64_t apostrophes,
             std::uint8_t& open) {
  const std::uint64_t ends = window_ends;
  const std::uint64_t d = double_quotes;
  const std::uint64_t a = apostrophes;
  const bool open_d = open == double_quote;
  const bool open_a = open == apostrophe;
  const std::uint64_t first_line = (ends & (0 - ends)) - 1; // all when there is no line end
  const std::uint64_t starts = ends << 1 | 1;
  // The lines each kind rules from the first quote on, and the first line
  // from its start when a quote is carried in.
  const std::uint64_t first = by_line::first(d | a, ends, open == 0 ? starts : ends << 1);
  const std::uint64_t rule_d = by_line::to_line_end(first & d, ends) | (open_d ? first_line : 0);
  const std::uint64_t rule_a = by_line::to_line_end(first & a, ends) | (open_a ? first_line : 0);
  const std::uint64_t by_d = by_line::parity<Bits>(d, ends, open_d);
  const std::uint64_t by_a = by_line::parity<Bits>(a, ends, open_a);
  // Quotes of the other kind outside the ruling kind's stretches.
  const std::uint64_t outside_d = a & rule_d & ~by_d;
  const std::uint64_t outside_a = d & rule_a & ~by_a;
  std::uint64_t inside_d = by_d & rule_d;
  std::uint64_t inside_a = by_a & rule_a;
  if ((outside_d | outside_a) != 0) {
    // The first such quote in a line opens its kind there, which rules to
    // the line's end: its prefix XOR starts again just before it.
    const std::uint64_t change = by_line::first(outside_d | outside_a, ends, starts);
    const std::uint64_t to_a = change & outside_d;
    const std::uint64_t to_d = change & outside_a;
    const std::uint64_t ruled_a = by_line::to_line_end(to_a, ends);
    const std::uint64_t ruled_d = by_line::to_line_end(to_d, ends);
    const std::uint64_t then_a = by_line::parity<Bits>(a, ends | to_a >> 1, open_a);
    const std::uint64_t then_d = by_line::parity<Bits>(d, ends | to_d >> 1, open_d);
    if (((d & ruled_a & ~then_a) | (a & ruled_d & ~then_d)) != 0)
      return quoted_line_by_line(window_ends, double_quotes, apostrophes, open);
    inside_d = (inside_d & ~ruled_a) | (then_d & ruled_d);
    inside_a = (inside_a & ~ruled_d) | (then_a & ruled_a);
  }
  open = (inside_d >> 63) != 0 ? double_quote : (inside_a >> 63) != 0 ? apostrophe : 0;
  return inside_d | inside_a;
}

/// A line's part of a window read by one of the quick readings below, from
/// the line's start, where no quote is open: right up to a first wrong bit.
struct FirstWindowQuotes {
  std::uint64_t inside; // the bits inside quotes, as read
  std::uint64_t wrong;  // its first bit: the first where `inside` is wrong (0: none)
  std::uint8_t open;    // the quote open after bit 63, where `wrong` is 0

  /// The bits before the first wrong one, for which `inside` is right.
  std::uint64_t right() const { return (wrong & (0 - wrong)) - 1; }
  /// The bits of `bits` (commas, say) outside quotes as read, where that
  /// reading is right.
  std::uint64_t outside(std::uint64_t bits) const { return bits & ~inside & right(); }
};

/// Each quote of a line's part of a window taken to open or close, a prefix
/// XOR of them all, the part starting at bit 0 with the line, where no
/// quote is open, and `double_quotes` and `apostrophes` holding its quote
/// bytes alone. That is right up to the first quote of the other kind
/// inside a quote, the first to close a quote while an odd number of double
/// quotes stand before it (each quote before it closes one of its own kind,
/// or opens one); where the bits the pass needs all come before it, or
/// there is none, the rule takes no more than that. Its two prefix XORs
/// wait on nothing but the masks.
template <typename Bits>
[[gnu::always_inline]] inline FirstWindowQuotes quotes_in_turn(std::uint64_t double_quotes,
                                                               std::uint64_t apostrophes) {
  const std::uint64_t quotes = double_quotes | apostrophes;
  const std::uint64_t inside = Bits::prefix_xor(quotes);
  // The last quote opened what is still open: a double quote when the
  // highest quote bit is one (the two masks share no bit).
  constexpr std::uint64_t either_quote = double_quote ^ apostrophe;
  const std::uint64_t kind =
      apostrophe ^ (either_quote & (0 - static_cast<std::uint64_t>(double_quotes > apostrophes)));
  return {inside, Bits::prefix_xor(double_quotes) & quotes & ~inside,
          static_cast<std::uint8_t>(kind & (0 - (inside >> 63)))};
}

/// The same part read double quotes first: the double quotes paired by a
/// prefix XOR of their own, as if no apostrophe stood between them, then
/// the apostrophes outside their stretches by one of theirs, which waits on
/// the first. That is the rule wherever no double quote stands inside an
/// apostrophe's quote: an apostrophe inside double quotes is data to both.
/// From the first double quote that does, the apostrophe's quote runs up to
/// the next apostrophe: every bit from there on is taken to be inside it,
/// which is right up to that apostrophe, and to the window's end where none
/// follows. So the reading is wrong only from an apostrophe after such a
/// double quote, and wrong there; right wherever quotes_in_turn() is, and on the lines of
/// exports whose double quotes hold apostrophes (O'Neil, it's) and whose
/// bare apostrophes run on to the line end (bench/FIGURES.md, tarvin).
/// The masks may hold the quotes after the line's end too: each bit of
/// `inside` and `wrong` depends only on the quotes up to it, so the line's
/// bits come out the same (`open` does not, where the line ends in the
/// window).
template <typename Bits>
[[gnu::always_inline]] inline FirstWindowQuotes doubles_first(std::uint64_t double_quotes,
                                                              std::uint64_t apostrophes) {
  const auto [by_double, by_apostrophe] = Bits::prefix_xor_outside(double_quotes, apostrophes);
  // The first double quote inside an apostrophe's quote, and the bits from
  // it on, all inside that quote up to its closing apostrophe.
  const std::uint64_t inside_apostrophes = double_quotes & by_apostrophe;
  const std::uint64_t first = inside_apostrophes & (0 - inside_apostrophes);
  const std::uint64_t from_first = 0 - first;
  const std::uint64_t inside = by_double | by_apostrophe | from_first;
  // Open at the end: an apostrophe where its prefix XOR is odd at bit 63
  // (after `first` too, where no apostrophe follows), else a double quote.
  constexpr std::uint64_t either_quote = double_quote ^ apostrophe;
  const std::uint64_t kind = double_quote ^ (either_quote & (0 - (by_apostrophe >> 63)));
  return {inside, apostrophes & from_first, static_cast<std::uint8_t>(kind & (0 - (inside >> 63)))};
}

} // namespace linewright

#endif
