#ifndef LINEWRIGHT_FRAME_BYTE_SOURCE_H
#define LINEWRIGHT_FRAME_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace linewright {

/// Where a byte source gets its bytes: a file, or memory in tests.
class Reader {
public:
  virtual ~Reader() = default;
  /// Reads at most `size` bytes into `buffer` and returns how many; 0 only
  /// at end of input. Throws IoError when the read fails.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
};

/// An input read in blocks into a fixed buffer, with no translation of any
/// byte. The passes look at a whole block at once instead of one byte at a
/// time.
class ByteSource {
public:
  /// `buffer` must outlive the source; its size is the largest block.
  ByteSource(Reader& reader, std::span<std::uint8_t> buffer) : reader_(reader), buffer_(buffer) {}

  /// The next block of input; it stays valid until the next call. An empty
  /// block means end of input, and once end of input has been seen every
  /// later call returns it again without reading.
  std::span<const std::uint8_t> next_block() {
    if (at_end_)
      return {};
    const std::size_t size = reader_.read(buffer_.data(), buffer_.size());
    at_end_ = size == 0;
    return {buffer_.data(), size};
  }

private:
  Reader& reader_;
  std::span<std::uint8_t> buffer_;
  bool at_end_ = false;
};

/// A reader over bytes in memory that hands them out in pieces of at most
/// `piece` bytes, so that tests can put block boundaries anywhere.
class MemoryReader final : public Reader {
public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece == 0 ? 1 : piece) {}

  std::size_t read(std::uint8_t* buffer, std::size_t size) override;

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
};

} // namespace linewright

#endif
