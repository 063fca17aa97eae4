#ifndef LINEWRIGHT_TESTS_SUPPORT_MEMORY_SPILL_H
#define LINEWRIGHT_TESTS_SUPPORT_MEMORY_SPILL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvin/field_buffer.h"

namespace linewright::test {

/// A spill of tarvin's held field kept in memory.
class MemorySpill final : public Spill {
public:
  void append(const std::uint8_t* bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    largest_ = std::max(largest_, bytes_.size());
  }
  void rewind() override { read_ = 0; }
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - read_);
    if (n != 0)
      std::memcpy(buffer, bytes_.data() + read_, n);
    read_ += n;
    return n;
  }
  void clear() override { bytes_.clear(); }

  /// The most bytes it ever held, so that tests can see it was used.
  std::size_t largest() const { return largest_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t read_ = 0;
  std::size_t largest_ = 0;
};

} // namespace linewright::test

#endif
