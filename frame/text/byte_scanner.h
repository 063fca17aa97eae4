#ifndef LINEWRIGHT_FRAME_TEXT_BYTE_SCANNER_H
#define LINEWRIGHT_FRAME_TEXT_BYTE_SCANNER_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "frame/text/byte_lanes.h"

namespace linewright {

/// Finds, in order, the bytes of a block that are one of `Bytes`: the few
/// bytes a pass must look at (line ends, the end-of-file marker, commas,
/// quotes). Everything between two of them can be handled as one run.
///
/// The block is looked at 64 bytes at a time: a mask of the matching bytes of
/// each stretch is made at once (lanes::base, the masks every processor of
/// the build has) and then handed out bit by bit, so a pass spends no branch
/// on an ordinary byte.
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
  std::uint64_t mask_of(std::size_t offset) const {
    const std::uint8_t* p = begin_ + offset;
    const std::size_t n = size_ - offset;
    if (n < 64) {
      // A block's last stretch, named before it is returned: GCC then lays
      // the 64-byte masks in the straight path (bench/FIGURES.md).
      const std::uint64_t last = lanes::mask_of_first<Bytes...>(p, n);
      return last;
    }
    return lanes::base::mask_of<Bytes...>(p);
  }

  const std::uint8_t* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t window_ = 0;
  std::uint64_t mask_ = 0;
};

} // namespace linewright

#endif
