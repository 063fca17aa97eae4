#ifndef LINEWRIGHT_FRAME_BYTE_SINK_H
#define LINEWRIGHT_FRAME_BYTE_SINK_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace linewright {

/// Where a byte sink puts its bytes: a file, or memory in tests.
class Writer {
public:
  virtual ~Writer() = default;
  /// Writes all `size` bytes or throws IoError.
  virtual void write(const std::uint8_t *bytes, std::size_t size) = 0;
};

/// The result, written through a fixed buffer with no translation of any
/// byte. Nothing reaches the writer until the buffer is full or flushed; the
/// first failed write throws and stops the pass.
class ByteSink {
public:
  /// `buffer` must outlive the sink.
  ByteSink(Writer &writer, std::span<std::uint8_t> buffer) : writer_(writer), buffer_(buffer) {}

  void put(std::uint8_t byte) {
    if (used_ == buffer_.size())
      flush();
    buffer_[used_++] = byte;
  }

  void write(const std::uint8_t *bytes, std::size_t size) {
    if (size <= buffer_.size() - used_) {
      if (size != 0)
        std::memcpy(buffer_.data() + used_, bytes, size);
      used_ += size;
      return;
    }
    write_long(bytes, size);
  }

  /// Writes `byte` `count` times.
  void fill(std::uint8_t byte, std::size_t count);

  /// Hands everything buffered to the writer.
  void flush();

private:
  void write_long(const std::uint8_t *bytes, std::size_t size);

  Writer &writer_;
  std::span<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

/// A writer that collects the result in memory, for tests.
class MemoryWriter final : public Writer {
public:
  void write(const std::uint8_t *bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  }
  const std::vector<std::uint8_t> &bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

} // namespace linewright

#endif
