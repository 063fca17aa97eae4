#ifndef LINEWRIGHT_FRAME_BYTE_SOURCE_H
#define LINEWRIGHT_FRAME_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/platform.h"

namespace linewright {

/// Where a byte source gets its bytes: a file, or memory in tests.
class Reader {
public:
  virtual ~Reader() = default;
  /// Reads at most `size` bytes into `buffer` and returns how many; 0 only
  /// at end of input. Throws IoError when the read fails.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
  /// True when a read may wait long for data (a pipe, a terminal).
  virtual bool may_wait() const { return false; }
  /// When may_wait(): waits until a read would not wait; false when `waker`
  /// woke it first.
  virtual bool wait_readable(const platform::Waker& /*waker*/) { return true; }
  /// When may_wait(): about how many bytes a read would give now without
  /// waiting; 0 when a read would wait, or when that cannot be told.
  virtual std::size_t ready() { return 0; }
  /// Told when the pass has done with a block that a read filled; a reader
  /// for tests scribbles over it.
  virtual void given_back(std::uint8_t* /*block*/, std::size_t /*size*/) {}
};

/// A stage that reads an input ahead of the pass, on threads of its own
/// (frame/read_ahead.h).
class BlockFeed {
public:
  virtual ~BlockFeed() = default;
  /// As ByteSource::next_block.
  virtual std::span<const std::uint8_t> next_block() = 0;
  /// True when next_block() would now wait for input to be read.
  virtual bool next_would_wait() { return false; }
};

/// An input read in blocks, with no translation of any byte. The passes
/// look at a whole block at once instead of one byte at a time.
class ByteSource {
public:
  /// Reads in the pass's own thread into `buffer`, which must outlive the
  /// source; its size is the largest block.
  ByteSource(Reader& reader, std::span<std::uint8_t> buffer) : reader_(&reader), buffer_(buffer) {}

  /// Takes its blocks from `feed`, which must outlive the source.
  explicit ByteSource(BlockFeed& feed) : feed_(&feed) {}

  /// The next block of input; it stays valid until the next call. An empty
  /// block means end of input, and once end of input has been seen every
  /// later call returns it again without reading.
  std::span<const std::uint8_t> next_block() {
    if (feed_ != nullptr)
      return feed_->next_block();
    if (held_ != 0)
      reader_->given_back(buffer_.data(), held_);
    held_ = 0;
    if (at_end_)
      return {};
    held_ = reader_->read(buffer_.data(), buffer_.size());
    at_end_ = held_ == 0;
    return {buffer_.data(), held_};
  }

  /// True when next_block() would now wait for input to arrive on a thread
  /// that reads ahead; reading in the pass's own thread, it is never told.
  bool next_would_wait() { return feed_ != nullptr && feed_->next_would_wait(); }

private:
  Reader* reader_ = nullptr;
  BlockFeed* feed_ = nullptr;
  std::span<std::uint8_t> buffer_;
  std::size_t held_ = 0;
  bool at_end_ = false;
};

} // namespace linewright

#endif
