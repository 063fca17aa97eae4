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

} // namespace linewright

#endif
