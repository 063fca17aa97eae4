#ifndef LINEWRIGHT_FRAME_IO_BYTE_SINK_H
#define LINEWRIGHT_FRAME_IO_BYTE_SINK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace linewright {

/// Copies `size` bytes. The passes copy many short stretches (a field, a
/// line): up to 64 bytes are moved with a few overlapping fixed-size copies,
/// which the compiler turns into plain loads and stores, instead of a call:
/// with many pairs a call for every stretch was measured slower
/// (bench/FIGURES.md).
inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  if (size > 64) {
    std::memcpy(to, from, size);
  } else if (size >= 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + size - 32, from + size - 32, 32);
  } else if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size != 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

/// Where a byte sink puts its bytes: a file, or memory in tests.
class Writer {
public:
  virtual ~Writer() = default;
  /// Writes all `size` bytes or throws IoError.
  virtual void write(const std::uint8_t* bytes, std::size_t size) = 0;
  /// Writes every byte of `pieces` in order, as few calls as it can, or
  /// throws IoError.
  virtual void write(std::span<const std::span<const std::uint8_t>> pieces) {
    for (const std::span<const std::uint8_t> piece : pieces)
      write(piece.data(), piece.size());
  }
};

/// Where a byte sink hands its full buffers: the run's pipeline
/// (frame/pipeline/pipeline.h), or memory in tests.
///
/// Every buffer an outlet gives is of one size, at least a byte: what writes
/// through a sink may size its room from ByteSink::capacity() once (tarvin's
/// RunWriter does), and a sink with an empty buffer would never move on.
class BlockOutlet {
public:
  virtual ~BlockOutlet() = default;
  /// The buffer a sink starts in.
  virtual std::span<std::uint8_t> first_buffer() = 0;
  /// Takes the buffer the sink is in, with `size` bytes in it, to be
  /// written, and returns the buffer to go on in. Throws the IoError of a
  /// write that failed. Only the first `size` bytes are the result: the
  /// rest of the buffer may hold anything.
  virtual std::span<std::uint8_t> hand_over(std::size_t size) = 0;
  /// Waits until every result before the sink's is written, so that what
  /// the caller does next comes after all of them, as in one thread: a
  /// resource that one thread would use for one stretch at a time is used
  /// so, in the result's order. Throws the run's failure if it fails
  /// meanwhile. With no results before the sink's, returns at once.
  virtual void wait_for_turn() {}
};

/// The result, written through a buffer with no translation of any byte.
/// Nothing is handed on until the buffer is full or flushed; the first
/// failed write throws and stops the pass.
///
/// The bytes of the buffer past the ones counted are scratch: write_in_block()
/// and fill() store whole 64 and 16 bytes and count only what they write,
/// room() gives them to the caller, and the next write goes over what they
/// left. Only the counted bytes are ever handed on.
class ByteSink {
public:
  /// Hands full buffers to `outlet`, which must outlive the sink.
  explicit ByteSink(BlockOutlet& outlet) : outlet_(&outlet), buffer_(outlet.first_buffer()) {}

  void put(std::uint8_t byte) {
    if (used_ == buffer_.size())
      flush();
    buffer_[used_++] = byte;
  }

  void write(const std::uint8_t* bytes, std::size_t size) {
    if (size <= buffer_.size() - used_) {
      copy_bytes(buffer_.data() + used_, bytes, size);
      used_ += size;
      return;
    }
    write_long(bytes, size);
  }

  /// As write(), for bytes that lie in a block going on to `block_end`. A
  /// stretch of up to 64 bytes, where the block and the buffer have 64 to
  /// spare, is moved as 64 bytes, so that its size costs no branch; the
  /// bytes past it are written over later. Short lines and many pairs make
  /// such stretches most of a pass's writes (bench/FIGURES.md).
  void write_in_block(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* block_end) {
    if (size <= 64 && block_end - bytes >= 64 && buffer_.size() - used_ >= 64) {
      std::memcpy(buffer_.data() + used_, bytes, 64);
      used_ += size;
      return;
    }
    write(bytes, size);
  }

  /// Writes `byte` `count` times.
  void fill(std::uint8_t byte, std::size_t count) {
    if (count == 0)
      return;
    if (count <= 16 && buffer_.size() - used_ >= 16) {
      // A few insertion bytes, the usual case: one fixed-size store.
      std::memset(buffer_.data() + used_, byte, 16);
      used_ += count;
      return;
    }
    fill_some(byte, count);
  }

  /// Room for `size` more bytes, at most the buffer's size: where to write
  /// them, to be followed by commit(size).
  std::uint8_t* room(std::size_t size) {
    if (buffer_.size() - used_ < size)
      flush();
    return buffer_.data() + used_;
  }
  void commit(std::size_t size) { used_ += size; }

  /// The most bytes room() can give.
  std::size_t capacity() const { return buffer_.size(); }

  /// Hands everything buffered to the outlet.
  void flush();

  /// The bytes buffered and not yet handed over, forgotten by the sink: for
  /// a pipeline that hands the buffer on itself.
  std::size_t take_buffered() { return std::exchange(used_, 0); }

  /// BlockOutlet::wait_for_turn() of the sink's outlet.
  void wait_for_turn() { outlet_->wait_for_turn(); }

  /// True once a write has failed: nothing more may be written then.
  bool failed() const { return failed_; }

private:
  void write_long(const std::uint8_t* bytes, std::size_t size);
  void fill_some(std::uint8_t byte, std::size_t count);

  // Writes `size` bytes through the buffer, flushing it whenever it is
  // full: `put(to, n)` writes the next n of them at `to`.
  template <typename Put> void in_pieces(std::size_t size, Put put) {
    while (size != 0) {
      if (used_ == buffer_.size())
        flush();
      const std::size_t n = std::min(size, buffer_.size() - used_);
      put(buffer_.data() + used_, n);
      used_ += n;
      size -= n;
    }
  }

  // Runs `write`, a step that may fail: failed() tells afterwards whether it
  // did.
  template <typename Write> void guarded(Write write) {
    failed_ = true;
    write();
    failed_ = false;
  }

  BlockOutlet* outlet_;
  /// The buffer being filled, from the outlet: never empty.
  std::span<std::uint8_t> buffer_;
  /// The bytes of buffer_ that are the result, never more than its size.
  /// Set to 0 before a buffer is handed over, so that a hand-over that
  /// fails leaves nothing to be written twice.
  std::size_t used_ = 0;
  /// True while a hand-over runs and after one that threw; false after
  /// one that returned.
  bool failed_ = false;
};

} // namespace linewright

#endif
