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
  /// Told when the pass has done with a block that `read` filled; a reader
  /// for tests scribbles over it.
  virtual void given_back(std::uint8_t* /*block*/, std::size_t /*size*/) {}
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
    if (held_ != 0)
      reader_.given_back(buffer_.data(), held_);
    held_ = 0;
    if (at_end_)
      return {};
    held_ = reader_.read(buffer_.data(), buffer_.size());
    at_end_ = held_ == 0;
    return {buffer_.data(), held_};
  }

private:
  Reader& reader_;
  std::span<std::uint8_t> buffer_;
  std::size_t held_ = 0;
  bool at_end_ = false;
};

} // namespace linewright

#endif
