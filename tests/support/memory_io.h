#ifndef LINEWRIGHT_TESTS_SUPPORT_MEMORY_IO_H
#define LINEWRIGHT_TESTS_SUPPORT_MEMORY_IO_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"

/// A reader and a writer on memory, so that passes run in tests as they do
/// on files.
namespace linewright::test {

/// Hands out bytes in pieces of at most `piece` bytes, so that tests can put
/// block boundaries anywhere.
class MemoryReader final : public Reader {
public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece == 0 ? 1 : piece) {}

  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, bytes_.size()});
    if (n != 0)
      std::memcpy(buffer, bytes_.data(), n);
    bytes_ = bytes_.subspan(n);
    return n;
  }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
};

/// Collects the result.
class MemoryWriter final : public Writer {
public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

/// A sink's buffer over a writer, written whenever the sink hands it over.
class WriterOutlet final : public BlockOutlet {
public:
  WriterOutlet(Writer& writer, std::size_t size)
      : writer_(writer), buffer_(std::max<std::size_t>(size, 1)) {}
  std::span<std::uint8_t> first_buffer() override { return buffer_; }
  std::span<std::uint8_t> hand_over(std::size_t size) override {
    writer_.write(buffer_.data(), size);
    return buffer_;
  }

private:
  Writer& writer_;
  std::vector<std::uint8_t> buffer_;
};

} // namespace linewright::test

#endif
