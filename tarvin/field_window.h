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
/// has it), so that a pass can go from field end to field end with a few
/// bit operations instead of a branch on every comma and quote.
struct FieldWindow {
  static constexpr std::size_t width = 64;

  std::uint64_t commas = 0;
  std::uint64_t double_quotes = 0;
  std::uint64_t apostrophes = 0;
  std::uint64_t ends = 0;    // CR, LF and the end-of-file marker
  std::uint64_t markers = 0; // the end-of-file marker alone
  std::uint64_t valid = 0;   // the window's bytes: all 64 but at a block's end

  /// The window of the `n` bytes at `p`, n being 1 to 64.
  static FieldWindow of(const std::uint8_t* p, std::size_t n) {
    FieldWindow window;
    if (n < width) {
      // No byte the masks look for is 0.
      std::uint8_t copy[width] = {};
      std::memcpy(copy, p, n);
      window.classify(copy);
      window.valid = (std::uint64_t{1} << n) - 1;
      window.commas &= window.valid;
      window.double_quotes &= window.valid;
      window.apostrophes &= window.valid;
      window.ends &= window.valid;
      window.markers &= window.valid;
    } else {
      window.classify(p);
      window.valid = ~std::uint64_t{0};
    }
    return window;
  }

  /// The bytes from the first line end or marker on; none when there is no
  /// such byte.
  std::uint64_t from_first_end() const { return ends == 0 ? 0 : ~((ends & (0 - ends)) - 1); }

  /// The bytes from the first line end or marker after byte `bit` on; none
  /// when there is no such byte.
  std::uint64_t from_end_after(unsigned bit) const {
    const std::uint64_t later = ends & ~((std::uint64_t{2} << bit) - 1);
    return later == 0 ? 0 : ~((later & (0 - later)) - 1);
  }

private:
  void classify(const std::uint8_t* p) {
#if defined(__SSE2__)
    for (std::size_t i = 0; i < width / 16; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const auto shift = static_cast<unsigned>(16 * i);
      commas |= mask(_mm_cmpeq_epi8(v, splat(comma))) << shift;
      double_quotes |= mask(_mm_cmpeq_epi8(v, splat(double_quote))) << shift;
      apostrophes |= mask(_mm_cmpeq_epi8(v, splat(apostrophe))) << shift;
      const std::uint64_t marker = mask(_mm_cmpeq_epi8(v, splat(end_of_file_marker))) << shift;
      markers |= marker;
      ends |= mask(_mm_or_si128(_mm_cmpeq_epi8(v, splat(carriage_return)),
                                _mm_cmpeq_epi8(v, splat(line_feed))))
                  << shift |
              marker;
    }
#else
    for (unsigned i = 0; i < width; ++i) {
      const std::uint8_t byte = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      commas |= byte == comma ? bit : 0;
      double_quotes |= byte == double_quote ? bit : 0;
      apostrophes |= byte == apostrophe ? bit : 0;
      ends |= is_line_end(byte) || byte == end_of_file_marker ? bit : 0;
      markers |= byte == end_of_file_marker ? bit : 0;
    }
#endif
  }

#if defined(__SSE2__)
  static __m128i splat(std::uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static std::uint64_t mask(__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  }
#endif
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

/// The bytes from bit `from` up to (not including) bit `to`, 64 at most.
constexpr std::uint64_t bits_between(unsigned from, unsigned to) {
  const std::uint64_t below_to = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return below_to & ~((std::uint64_t{1} << from) - 1);
}

/// Which bytes of `window` stand inside quotes, from an opening quote up to
/// (not including) its closing one, when the window begins inside a quote
/// opened by `open` (0: outside); `open` becomes the quote still open at
/// the window's end. When one kind of quote rules the window (every quote
/// of the other kind stands inside one of the first) this takes a few bit
/// operations, otherwise a step for each quote. False, with `open` as it
/// was, when a line end or marker stands inside a quote: it ends the field,
/// and with it the quote. Only the quote bytes in `double_quotes` and
/// `apostrophes` count.
inline bool quoted_bytes(const FieldWindow& window, std::uint64_t double_quotes,
                         std::uint64_t apostrophes, std::uint8_t& open, std::uint64_t& inside) {
  const unsigned last = static_cast<unsigned>(std::bit_width(window.valid)) - 1;
  // Both kinds are tried at once and the one that rules is chosen without
  // a branch, as which it is changes from window to window: tarvin 2 1
  // took 97 ms a pass over 128 MiB, against 100 trying one, then the other.
  const std::uint64_t all = ~std::uint64_t{0};
  const std::uint64_t by_double =
      (prefix_xor(double_quotes) ^ (open == double_quote ? all : 0)) & window.valid;
  const std::uint64_t by_single =
      (prefix_xor(apostrophes) ^ (open == apostrophe ? all : 0)) & window.valid;
  const bool double_rules = open != apostrophe && (apostrophes & ~by_double) == 0;
  const bool single_rules = open != double_quote && (double_quotes & ~by_single) == 0;
  std::uint8_t open_at_end = 0;
  if (double_rules || single_rules) {
    inside = double_rules ? by_double : by_single;
    const std::uint8_t quote = double_rules ? double_quote : apostrophe;
    open_at_end = (inside >> last & 1) != 0 ? quote : 0;
  } else {
    // Both kinds open quotes: one quote at a time.
    inside = 0;
    open_at_end = open;
    unsigned opened_at = 0;
    for (std::uint64_t quotes = double_quotes | apostrophes; quotes != 0; quotes &= quotes - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(quotes));
      const std::uint8_t quote = (double_quotes >> bit & 1) != 0 ? double_quote : apostrophe;
      if (open_at_end == 0) {
        open_at_end = quote;
        opened_at = bit;
      } else if (open_at_end == quote) {
        inside |= bits_between(opened_at, bit);
        open_at_end = 0;
      }
    }
    if (open_at_end != 0)
      inside |= bits_between(opened_at, last + 1);
  }
  if ((window.ends & inside) != 0)
    return false;
  open = open_at_end;
  return true;
}

} // namespace linewright

#endif
