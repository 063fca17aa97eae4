#ifndef LINEWRIGHT_FUZZ_FUZZ_INPUT_H
#define LINEWRIGHT_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit_list.h"
#include "memory_feed.h"
#include "number.h"

/// How a fuzz target reads its input: a few leading bytes choose the
/// command's numbers and how the pass is fed (piece, block and buffer
/// sizes), the rest is the data. Every byte string decodes to something.
namespace linewright::fuzz {

using Bytes = std::vector<std::uint8_t>;

class FuzzInput {
public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return next_ < size_ ? data_[next_++] : 0; }

  /// Mostly a small column or count; after the byte 0x80, any 16-bit value.
  Number number() {
    const std::uint8_t b = byte();
    if (b != 0x80)
      return static_cast<Number>(static_cast<std::int8_t>(b) / 4);
    const auto low = byte();
    const auto high = byte();
    return static_cast<Number>(static_cast<std::uint16_t>(low | high << 8));
  }

  EditList edits() {
    EditList list;
    const int pairs = 1 + byte() % 6;
    for (int i = 0; i < pairs; ++i) {
      const Number column = number();
      list.add({column, number()});
    }
    return list;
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
inline Feed feed_from(FuzzInput& in) {
  const std::uint8_t piece = in.byte();
  const std::uint8_t block = in.byte();
  const std::uint8_t sink = in.byte();
  return {piece == 0 ? SIZE_MAX : piece, 1 + static_cast<std::size_t>(block) * 37,
          1 + static_cast<std::size_t>(sink)};
}

/// Any difference from the model is a finding.
inline void require_same(const Bytes& fast, const Bytes& model) {
  if (fast != model)
    std::abort();
}

} // namespace linewright::fuzz

#endif
