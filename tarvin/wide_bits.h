#ifndef LINEWRIGHT_TARVIN_WIDE_BITS_H
#define LINEWRIGHT_TARVIN_WIDE_BITS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/text/byte_lanes.h"
#include "tarvin/field_window.h"

namespace linewright {

/// For each 8 bits of marks, the shuffle that writes 8 bytes with each
/// marked one twice.
struct alignas(16) DoublingOrder : std::array<std::uint8_t, 16> {};
constexpr std::array<DoublingOrder, 256> doubling_orders() {
  std::array<DoublingOrder, 256> orders{};
  for (unsigned marks = 0; marks < 256; ++marks) {
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
      orders[marks][at++] = static_cast<std::uint8_t>(i);
      if ((marks >> i & 1) != 0)
        orders[marks][at++] = static_cast<std::uint8_t>(i);
    }
    for (; at < 16; ++at)
      orders[marks][at] = 0x80;
  }
  return orders;
}
inline constexpr std::array<DoublingOrder, 256> doubling_order = doubling_orders();

/// The masks of 64 bytes, and the prefix XOR, with lanes::wide: 32 bytes
/// compared at once, and the prefix XOR as one carry-less multiplication
/// by all ones. Its functions run only on lanes::WidePath, in a pass that
/// lanes::on_widest_path() runs there. Faster than BaseBits by a fifth to
/// a quarter (bench/FIGURES.md, tarvin).
struct WideBits {
  using Path = lanes::WidePath;

  /// commas_doubled() is there.
  static constexpr bool doubles_commas = true;

  LINEWRIGHT_WIDE_TARGET static FieldWindow classify(const std::uint8_t* p) {
    const auto [commas, double_quotes, apostrophes, ends] =
        lanes::wide::masks_of<lanes::ByteSet<comma>, lanes::ByteSet<double_quote>,
                              lanes::ByteSet<apostrophe>, Ends>(p);
    FieldWindow window;
    window.commas = commas;
    window.double_quotes = double_quotes;
    window.apostrophes = apostrophes;
    window.ends = ends;
    return window;
  }

  LINEWRIGHT_WIDE_TARGET static FieldWindow classify_ends(const std::uint8_t* p) {
    FieldWindow window;
    window.ends = lanes::wide::masks_of<Ends>(p)[0];
    return window;
  }

  LINEWRIGHT_WIDE_TARGET static std::uint64_t quotes(const std::uint8_t* p) {
    return lanes::wide::mask_of<double_quote, apostrophe>(p);
  }

  LINEWRIGHT_WIDE_TARGET static std::uint64_t prefix_xor(std::uint64_t bits) {
    return lanes::wide::prefix_xor(bits);
  }

  LINEWRIGHT_WIDE_TARGET static std::array<std::uint64_t, 2>
  prefix_xor_outside(std::uint64_t first, std::uint64_t second) {
    return lanes::wide::prefix_xor_outside(first, second);
  }

  /// Writes the `size` bytes at `from` (64 at most) to `out`, a second
  /// comma after each byte whose bit is set in `marks` (each of them a
  /// comma), and returns the end of what it wrote. Reads 64 bytes from
  /// `from` and writes up to 144 from `out`, whatever `size` is: 8 bytes at
  /// a time go through one shuffle that writes each marked one twice, 8
  /// times, with no branch on the size, which a loop that stopped at the
  /// size would cost (bench/FIGURES.md, tarvin).
  LINEWRIGHT_WIDE_TARGET static std::uint8_t* commas_doubled(std::uint8_t* out,
                                                             const std::uint8_t* from,
                                                             std::size_t size,
                                                             std::uint64_t marks) {
    namespace wide = lanes::wide;
    std::uint8_t* const end = out + size + static_cast<std::size_t>(std::popcount(marks));
    for (std::size_t i = 0; i < 64; i += 8) {
      const auto eight = static_cast<unsigned>(marks >> i & 0xff);
      wide::store16(
          out, wide::shuffle(wide::load8(from + i), wide::load16(doubling_order[eight].data())));
      out += 8 + std::popcount(eight);
    }
    return end;
  }

private:
  using Ends = lanes::ByteSet<carriage_return, line_feed, end_of_file_marker>;
};

/// The masks of a path of frame/text/byte_lanes.h: BaseBits on
/// lanes::BasePath, WideBits on lanes::WidePath.
template <typename Path>
using BitsOn = std::conditional_t<std::is_same_v<Path, lanes::WidePath>, WideBits, BaseBits>;

} // namespace linewright

#endif
