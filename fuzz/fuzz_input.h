#ifndef LINEWRIGHT_FUZZ_FUZZ_INPUT_H
#define LINEWRIGHT_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/text/edit_list.h"
#include "frame/text/number.h"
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

/// How a pass is fed, from four bytes of the input: piece, block and buffer
/// sizes, and whether it is read ahead and written behind (a quarter of the
/// inputs, as threads cost more than a short pass: rings of 1 to 4
/// blocks). Another quarter is
/// edited, where the pass edits lines, by 1 to 4 workers in stretches of
/// up to 200 bytes.
inline test::Feed feed_from(FuzzInput& in) {
  const std::uint8_t piece = in.byte();
  const std::uint8_t block = in.byte();
  const std::uint8_t sink = in.byte();
  const std::uint8_t threads = in.byte();
  test::Feed feed{piece == 0 ? SIZE_MAX : piece, 1 + static_cast<std::size_t>(block) * 37,
                  1 + static_cast<std::size_t>(sink),
                  threads < 192 ? 0 : 1 + static_cast<std::size_t>(threads % 4)};
  if (threads >= 128 && threads < 192) {
    feed.workers = 1 + threads % 4u;
    feed.stretch = 1 + static_cast<std::size_t>(block) * 7 % 200;
  }
  return feed;
}

/// A result longer than this is not checked: the model and a pass fed a
/// byte at a time would take longer over it than a fuzz run allows. Blocks
/// of a few bytes handed between threads take longer still: read ahead,
/// the bound is lower.
inline constexpr std::size_t result_limit = std::size_t{4} << 20;
inline constexpr std::size_t threaded_result_limit = std::size_t{64} << 10;

/// True when a result of `size` bytes is to be checked with this feed.
inline bool worth_checking(std::size_t size, const test::Feed& feed) {
  return size <= (feed.ring != 0 || feed.workers != 0 ? threaded_result_limit : result_limit);
}

/// Any difference from the model is a finding.
inline void require_same(const Bytes& fast, const Bytes& model) {
  if (fast != model)
    std::abort();
}

} // namespace linewright::fuzz

#endif
