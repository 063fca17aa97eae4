#ifndef LINEWRIGHT_FRAME_IO_BYTE_SOURCE_H
#define LINEWRIGHT_FRAME_IO_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/io/platform.h"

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
};

/// Where a byte source gets its blocks: the run's pipeline
/// (frame/pipeline/pipeline.h), or memory in tests.
class BlockFeed {
public:
  virtual ~BlockFeed() = default;
  /// As ByteSource::next_block.
  virtual std::span<const std::uint8_t> next_block() = 0;
  /// Once next_block() has given an empty block: true when that is the end
  /// of the input, false when it is only the end of a stretch of whole
  /// lines that more lines follow.
  virtual bool input_ended() const { return true; }
  /// As ByteSource::line_position.
  virtual std::int64_t line_position() const { return 0; }
};

/// An input read in blocks, with no translation of any byte. The passes
/// look at a whole block at once instead of one byte at a time.
class ByteSource {
public:
  /// Takes its blocks from `feed`, which must outlive the source.
  explicit ByteSource(BlockFeed& feed) : feed_(&feed) {}

  /// The next block of input; it stays valid until the next call. An empty
  /// block means the end, and once it has been seen every later call
  /// returns it again without reading.
  std::span<const std::uint8_t> next_block() { return feed_->next_block(); }

  /// Once next_block() has given an empty block: true when that is the end
  /// of the input, false when more lines follow the stretch it ended.
  bool input_ended() const { return feed_->input_ended(); }

  /// How many bytes of the line the first byte is in come before it, since
  /// the last CR or LF: 0 for a source that starts an input or follows a
  /// line end, more for one that starts inside a long line.
  std::int64_t line_position() const { return feed_->line_position(); }

private:
  BlockFeed* feed_;
};

} // namespace linewright

#endif
