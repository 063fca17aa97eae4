#ifndef LINEWRIGHT_FUZZ_FUZZ_INPUT_H
#define LINEWRIGHT_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/edit_list.h"
#include "frame/number.h"
#include "tests/support/memory_feed.h"
#include "tests/support/random_edits.h"

/// How a fuzz target reads its input: a few leading bytes choose how the
/// pass is fed (piece, block and buffer sizes) and the command's numbers,
/// drawn as the property tests draw them (tests/support/random_edits.h), the
/// rest is the data. Every byte string decodes to something.
namespace linewright::fuzz {

using Bytes = std::vector<std::uint8_t>;

class FuzzInput {
public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return next_ < size_ ? data_[next_++] : 0; }

  /// A number from 0 to n - 1, from one byte, or two when n is larger.
  std::size_t operator()(std::size_t n) {
    const std::size_t value = n <= 256 ? byte() : byte() | std::size_t{byte()} << 8;
    return value % n;
  }

  Bytes rest() {
    Bytes bytes(data_ + next_, data_ + size_);
    next_ = size_;
    return bytes;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

/// The sizes a pass is fed with, from three bytes of the input.
inline test::Feed feed_from(FuzzInput& in) {
  const std::uint8_t piece = in.byte();
  const std::uint8_t block = in.byte();
  const std::uint8_t sink = in.byte();
  return {piece == 0 ? SIZE_MAX : piece, 1 + static_cast<std::size_t>(block) * 37,
          1 + static_cast<std::size_t>(sink)};
}

/// A result longer than this is not checked: the model and a pass fed a
/// byte at a time would take longer over it than a fuzz run allows.
inline constexpr std::size_t result_limit = std::size_t{4} << 20;

/// Any difference from the model is a finding.
inline void require_same(const Bytes& fast, const Bytes& model) {
  if (fast != model)
    std::abort();
}

} // namespace linewright::fuzz

#endif
