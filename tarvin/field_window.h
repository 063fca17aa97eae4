#ifndef LINEWRIGHT_TARVIN_FIELD_WINDOW_H
#define LINEWRIGHT_TARVIN_FIELD_WINDOW_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/text/byte_lanes.h"
#include "frame/text/dos_text.h"

namespace linewright {

inline constexpr std::uint8_t comma = ',';
inline constexpr std::uint8_t double_quote = '"';
inline constexpr std::uint8_t apostrophe = '\'';

/// Up to 64 bytes of a block, as masks of the bytes a tarvin pass looks at:
/// bit i stands for byte i. Worked out at once (lanes::base, or wider:
/// wide_bits.h), so that a pass can go from field end to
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
using lanes::portable::prefix_xor;

/// The masks of 64 bytes, and the prefix XOR, as every processor works them
/// out: lanes::base, SSE2 on every x86-64 and a byte at a time elsewhere.
struct BaseBits {
  using Path = lanes::BasePath;

  /// No commas_doubled(): a run of single insertions takes its cuts one by
  /// one.
  static constexpr bool doubles_commas = false;

  static FieldWindow classify(const std::uint8_t* p) {
    const auto masks = lanes::base::masks_of<lanes::ByteSet<comma>, lanes::ByteSet<double_quote>,
                                             lanes::ByteSet<apostrophe>, Ends>(p);
    FieldWindow window;
    window.commas = masks[0];
    window.double_quotes = masks[1];
    window.apostrophes = masks[2];
    window.ends = masks[3];
    return window;
  }

  /// As classify(), only the line ends and markers.
  static FieldWindow classify_ends(const std::uint8_t* p) {
    FieldWindow window;
    window.ends = lanes::base::masks_of<Ends>(p)[0];
    return window;
  }

  /// The quote bytes of 64 bytes, of either kind.
  static std::uint64_t quotes(const std::uint8_t* p) {
    return lanes::base::mask_of<double_quote, apostrophe>(p);
  }

  static constexpr std::uint64_t prefix_xor(std::uint64_t bits) {
    return lanes::portable::prefix_xor(bits);
  }

  static constexpr std::array<std::uint64_t, 2> prefix_xor_outside(std::uint64_t first,
                                                                   std::uint64_t second) {
    return lanes::portable::prefix_xor_outside(first, second);
  }

private:
  using Ends = lanes::ByteSet<carriage_return, line_feed, end_of_file_marker>;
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
