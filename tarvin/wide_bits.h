#ifndef LINEWRIGHT_TARVIN_WIDE_BITS_H
#define LINEWRIGHT_TARVIN_WIDE_BITS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "tarvin/field_window.h"

// LINEWRIGHT_PORTABLE_ONLY builds the pass without it, so that the tests
// run the portable path on a processor that has it.
#if defined(__x86_64__) && !defined(LINEWRIGHT_PORTABLE_ONLY)
#include <immintrin.h>

/// Code built for the wider instruction set of x86-64 processors from 2013
/// on (AVX2, BMI1 and BMI2, POPCNT, carry-less multiplication), and run
/// only where WideBits::supported() says the processor has it.
#define LINEWRIGHT_WIDE [[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]]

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

/// The masks of 64 bytes, and the prefix XOR, with that instruction set:
/// 32 bytes compared at once, and the prefix XOR as one carry-less
/// multiplication by all ones: faster than the portable path on every data
/// of the bench (bench/FIGURES.md).
struct WideBits {
  /// commas_doubled() is there.
  static constexpr bool doubles_commas = true;

  static bool supported() {
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
           __builtin_cpu_supports("pclmul") != 0;
  }

  LINEWRIGHT_WIDE static FieldWindow classify(const std::uint8_t* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    FieldWindow window;
    window.commas = mask(hits(low, comma), hits(high, comma));
    window.double_quotes = mask(hits(low, double_quote), hits(high, double_quote));
    window.apostrophes = mask(hits(low, apostrophe), hits(high, apostrophe));
    window.ends = mask(ends(low), ends(high));
    return window;
  }

  LINEWRIGHT_WIDE static FieldWindow classify_ends(const std::uint8_t* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    FieldWindow window;
    window.ends = mask(ends(low), ends(high));
    return window;
  }

  LINEWRIGHT_WIDE static std::uint64_t quotes(const std::uint8_t* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return mask(_mm256_or_si256(hits(low, double_quote), hits(low, apostrophe)),
                _mm256_or_si256(hits(high, double_quote), hits(high, apostrophe)));
  }

  LINEWRIGHT_WIDE static std::uint64_t prefix_xor(std::uint64_t bits) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }

  /// Writes the `size` bytes at `from` (64 at most) to `out`, a second
  /// comma after each byte whose bit is set in `marks` (each of them a
  /// comma), and returns the end of what it wrote. Reads 64 bytes from
  /// `from` and writes up to 144 from `out`, whatever `size` is: 8 bytes at
  /// a time go through one shuffle that writes each marked one twice, 8
  /// times, with no branch on the size: a loop that stopped at the size
  /// was slower (bench/FIGURES.md).
  LINEWRIGHT_WIDE static std::uint8_t* commas_doubled(std::uint8_t* out, const std::uint8_t* from,
                                                      std::size_t size, std::uint64_t marks) {
    std::uint8_t* const end = out + size + static_cast<std::size_t>(std::popcount(marks));
    for (std::size_t i = 0; i < 64; i += 8) {
      const auto eight = static_cast<unsigned>(marks >> i & 0xff);
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i));
      const __m128i order =
          _mm_load_si128(reinterpret_cast<const __m128i*>(doubling_order[eight].data()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
      out += 8 + std::popcount(eight);
    }
    return end;
  }

private:
  LINEWRIGHT_WIDE static __m256i hits(__m256i bytes, std::uint8_t byte) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(byte)));
  }
  LINEWRIGHT_WIDE static __m256i ends(__m256i bytes) {
    return _mm256_or_si256(_mm256_or_si256(hits(bytes, carriage_return), hits(bytes, line_feed)),
                           hits(bytes, end_of_file_marker));
  }
  LINEWRIGHT_WIDE static std::uint64_t mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
};

} // namespace linewright

#endif

#endif
