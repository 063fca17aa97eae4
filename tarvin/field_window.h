#ifndef LINEWRIGHT_TARVIN_FIELD_WINDOW_H
#define LINEWRIGHT_TARVIN_FIELD_WINDOW_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/text/dos_text.h"

namespace linewright {

inline constexpr std::uint8_t comma = ',';
inline constexpr std::uint8_t double_quote = '"';
inline constexpr std::uint8_t apostrophe = '\'';

/// Up to 64 bytes of a block, as masks of the bytes a tarvin pass looks at:
/// bit i stands for byte i. Worked out at once (with SSE2 where the machine
/// has it, or wider: wide_bits.h), so that a pass can go from field end to
/// field end with a few bit operations instead of a branch on every comma
/// and quote.
struct FieldWindow {
  static constexpr std::size_t width = 64;

  std::uint64_t commas = 0;
  std::uint64_t double_quotes = 0;
  std::uint64_t apostrophes = 0;
  std::uint64_t ends = 0;  // CR, LF and the end-of-file marker
  std::uint64_t valid = 0; // the window's bytes: all 64 but at a block's end

  /// The bytes from the first line end or marker on; none when there is no
  /// such byte.
  std::uint64_t from_first_end() const { return ends == 0 ? 0 : ~((ends & (0 - ends)) - 1); }

  /// The bytes from the first line end or marker after byte `bit` on; none
  /// when there is no such byte.
  std::uint64_t from_end_after(unsigned bit) const {
    const std::uint64_t later = ends & ~((std::uint64_t{2} << bit) - 1);
    return later == 0 ? 0 : ~((later & (0 - later)) - 1);
  }
};

/// Each bit set when an odd number of the bits up to and including it are.
constexpr std::uint64_t prefix_xor(std::uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

/// The masks of 64 bytes, and the prefix XOR, as every processor works them
/// out: with SSE2 on every x86-64, a byte at a time elsewhere.
struct PortableBits {
  /// No commas_doubled(): a run of single insertions takes its cuts one by
  /// one.
  static constexpr bool doubles_commas = false;

  static FieldWindow classify(const std::uint8_t* p) {
    FieldWindow window;
#if defined(__SSE2__)
    for (std::size_t i = 0; i < FieldWindow::width / 16; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const auto shift = static_cast<unsigned>(16 * i);
      window.commas |= mask(_mm_cmpeq_epi8(v, splat(comma))) << shift;
      window.double_quotes |= mask(_mm_cmpeq_epi8(v, splat(double_quote))) << shift;
      window.apostrophes |= mask(_mm_cmpeq_epi8(v, splat(apostrophe))) << shift;
      window.ends |= ends_mask(v) << shift;
    }
#else
    for (unsigned i = 0; i < FieldWindow::width; ++i) {
      const std::uint8_t byte = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      window.commas |= byte == comma ? bit : 0;
      window.double_quotes |= byte == double_quote ? bit : 0;
      window.apostrophes |= byte == apostrophe ? bit : 0;
      window.ends |= is_line_end(byte) || byte == end_of_file_marker ? bit : 0;
    }
#endif
    return window;
  }

  /// As classify(), only the line ends and markers.
  static FieldWindow classify_ends(const std::uint8_t* p) {
    FieldWindow window;
#if defined(__SSE2__)
    for (std::size_t i = 0; i < FieldWindow::width / 16; ++i)
      window.ends |= ends_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)))
                     << (16 * i);
#else
    for (unsigned i = 0; i < FieldWindow::width; ++i) {
      const std::uint8_t byte = p[i];
      window.ends |= is_line_end(byte) || byte == end_of_file_marker ? std::uint64_t{1} << i : 0;
    }
#endif
    return window;
  }

  /// The quote bytes of 64 bytes, of either kind.
  static std::uint64_t quotes(const std::uint8_t* p) {
    std::uint64_t quotes = 0;
#if defined(__SSE2__)
    for (std::size_t i = 0; i < FieldWindow::width / 16; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      quotes |= mask(_mm_or_si128(_mm_cmpeq_epi8(v, splat(double_quote)),
                                  _mm_cmpeq_epi8(v, splat(apostrophe))))
                << (16 * i);
    }
#else
    for (unsigned i = 0; i < FieldWindow::width; ++i)
      quotes |= p[i] == double_quote || p[i] == apostrophe ? std::uint64_t{1} << i : 0;
#endif
    return quotes;
  }

  static constexpr std::uint64_t prefix_xor(std::uint64_t bits) {
    return linewright::prefix_xor(bits);
  }

private:
#if defined(__SSE2__)
  static __m128i splat(std::uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static std::uint64_t mask(__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  }
  static std::uint64_t ends_mask(__m128i v) {
    return mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, splat(carriage_return)),
                                          _mm_cmpeq_epi8(v, splat(line_feed))),
                             _mm_cmpeq_epi8(v, splat(end_of_file_marker))));
  }
#endif
};

/// The window of the `n` bytes at `p`, n being 1 to 64, classified as
/// `Bits` does it.
template <typename Bits>
[[gnu::always_inline]] inline FieldWindow window_of(const std::uint8_t* p, std::size_t n) {
  if (n == FieldWindow::width) {
    FieldWindow window = Bits::classify(p);
    window.valid = ~std::uint64_t{0};
    return window;
  }
  // No byte the masks look for is 0.
  std::uint8_t copy[FieldWindow::width] = {};
  std::memcpy(copy, p, n);
  FieldWindow window = Bits::classify(copy);
  window.valid = (std::uint64_t{1} << n) - 1;
  return window;
}

/// Whether a quote byte stands from `p` up to `end`; it stops at the first.
template <typename Bits>
[[gnu::always_inline]] inline bool quote_among(const std::uint8_t* p, const std::uint8_t* end) {
  for (; end - p >= static_cast<std::ptrdiff_t>(FieldWindow::width); p += FieldWindow::width)
    if (Bits::quotes(p) != 0)
      return true;
  for (; p != end; ++p)
    if (*p == double_quote || *p == apostrophe)
      return true;
  return false;
}

/// As window_of(), only the line ends and markers.
template <typename Bits>
[[gnu::always_inline]] inline FieldWindow ends_of(const std::uint8_t* p, std::size_t n) {
  if (n == FieldWindow::width)
    return Bits::classify_ends(p);
  std::uint8_t copy[FieldWindow::width] = {};
  std::memcpy(copy, p, n);
  return Bits::classify_ends(copy);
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
  // compilers make a branch of a choice between two values. With these and
  // the other choices of tarvin's line by line path made by masks, tarvin
  // 2 1 and 5 1 took 0.81 to 0.87 of the time on exports like real ones,
  // 0.88 to 0.91 on the bench's CSV.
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
    // turned over unless it is odd at that quote. With 50 single insertions
    // tarvin took 0.90 to 0.93 of the time on exports like real ones, 0.89 on
    // the bench's CSV; in a line's first window, where nothing is carried
    // in, the same took 1.03 of the time with one pair on the bench's CSV.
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

/// Which bytes of `window` stand inside quotes, line by line, one quote
/// after another: a line end or marker ends every quote, and each line's
/// stretch in the window starts with none open. `open` is the quote open at
/// the window's start (0: none) and becomes the one open at its end. Only
/// the quote bytes in `double_quotes` and `apostrophes` count.
inline std::uint64_t quoted_line_by_line(const FieldWindow& window, std::uint64_t double_quotes,
                                         std::uint64_t apostrophes, std::uint8_t& open) {
  std::uint64_t inside = 0;
  unsigned from = 0;
  for (std::uint64_t ends = window.ends;; ends &= ends - 1) {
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

/// Which bytes of `window` stand inside quotes, from an opening quote up to
/// (not including) its closing one, line by line, when the window begins
/// inside a quote opened by `open` (0: outside); `open` becomes the quote
/// still open at the window's end. Only the quote bytes in `double_quotes`
/// and `apostrophes` count. In each line the first quote's kind rules, and
/// each kind's quotes pair up by a prefix XOR that starts again at every
/// line end; where a quote of the other kind stands outside the ruling
/// kind's stretches, that kind rules from there to the line's end, its own
/// prefix XOR started again there. All of it without a branch, for every
/// line of the window at once; only a line in which the ruling kind
/// changes twice in the window takes the quotes one by one. On exports
/// like real ones, where a third of the lines leave an apostrophe open at
/// the line end and in more than a quarter the ruling kind changes,
/// classifying 128 MiB and finding the quoted bytes took 25 ms, against 40
/// for a prefix XOR and a loop over the quotes for each line in a window
/// (and 11 for classifying alone); 1 window in 130 took the quotes one by
/// one.
template <typename Bits>
[[gnu::always_inline]] inline std::uint64_t
quoted_bytes(const FieldWindow& window, std::uint64_t double_quotes, std::uint64_t apostrophes,
             std::uint8_t& open) {
  const std::uint64_t ends = window.ends;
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
      return quoted_line_by_line(window, double_quotes, apostrophes, open);
    inside_d = (inside_d & ~ruled_a) | (then_d & ruled_d);
    inside_a = (inside_a & ~ruled_d) | (then_a & ruled_a);
  }
  open = (inside_d >> 63) != 0 ? double_quote : (inside_a >> 63) != 0 ? apostrophe : 0;
  return inside_d | inside_a;
}

} // namespace linewright

#endif
