#ifndef LINEWRIGHT_FRAME_TEXT_BYTE_SCANNER_H
#define LINEWRIGHT_FRAME_TEXT_BYTE_SCANNER_H

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linewright {

/// Finds, in order, the bytes of a block that are one of `Bytes`: the few
/// bytes a pass must look at (line ends, the end-of-file marker, commas,
/// quotes). Everything between two of them can be handled as one run.
///
/// The block is looked at 64 bytes at a time: a mask of the matching bytes of
/// each stretch is made at once (with SSE2 where the machine has it) and then
/// handed out bit by bit, so a pass spends no branch on an ordinary byte.
template <std::uint8_t... Bytes> class ByteScanner {
public:
  ByteScanner() = default;
  ByteScanner(const std::uint8_t* begin, const std::uint8_t* end) { reset(begin, end); }

  /// Starts on a new block; the bytes must stay valid while scanning.
  void reset(const std::uint8_t* begin, const std::uint8_t* end) {
    begin_ = begin;
    size_ = static_cast<std::size_t>(end - begin);
    window_ = 0;
    mask_ = size_ == 0 ? 0 : mask_of(0);
  }

  /// The next matching byte after the one returned last, or the block's end
  /// when there is none.
  const std::uint8_t* next() {
    while (mask_ == 0) {
      window_ += 64;
      if (window_ >= size_)
        return begin_ + size_;
      mask_ = mask_of(window_);
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(mask_));
    mask_ &= mask_ - 1;
    return begin_ + window_ + bit;
  }

  const std::uint8_t* end() const { return begin_ + size_; }

private:
  static constexpr bool matches(std::uint8_t byte) { return ((byte == Bytes) || ...); }

  std::uint64_t mask_of(std::size_t offset) const {
    const std::uint8_t* p = begin_ + offset;
    const std::size_t n = size_ - offset;
    if (n < 64) {
      std::uint64_t mask = 0;
      for (std::size_t i = 0; i < n; ++i)
        mask |= static_cast<std::uint64_t>(matches(p[i])) << i;
      return mask;
    }
#if defined(__SSE2__)
    return mask_of_16(p) | mask_of_16(p + 16) << 16 | mask_of_16(p + 32) << 32 |
           mask_of_16(p + 48) << 48;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 64; ++i)
      mask |= static_cast<std::uint64_t>(matches(p[i])) << i;
    return mask;
#endif
  }

#if defined(__SSE2__)
  static std::uint64_t mask_of_16(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  }
#endif

  const std::uint8_t* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t window_ = 0;
  std::uint64_t mask_ = 0;
};

} // namespace linewright

#endif
