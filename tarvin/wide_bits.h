#ifndef LINEWRIGHT_TARVIN_WIDE_BITS_H
#define LINEWRIGHT_TARVIN_WIDE_BITS_H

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

/// The masks of 64 bytes, and the prefix XOR, with that instruction set:
/// 32 bytes compared at once, and the prefix XOR as one carry-less
/// multiplication by all ones. tarvin 2 1 took 0.83 of the time of the
/// portable path on exports like real ones, 0.76 on the bench's CSV and
/// 0.78 on exports without quotes (128 MiB in memory).
struct WideBits {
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
