#ifndef LINEWRIGHT_TARVIN_RUN_WRITER_H
#define LINEWRIGHT_TARVIN_RUN_WRITER_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/io/byte_sink.h"

namespace linewright {

/// Writes runs of a block's bytes, and insertion commas, into room taken
/// from a sink a few KiB at a time, through a cursor of its own: the
/// sink's members are not read and written again at each run, as the
/// stores of the bytes could change any of them. A run moves as a fixed 32
/// bytes, or as the first 128 and the last 64, and then 64 at a time,
/// running past its end where the block and the room allow: the bytes past
/// it are written over later, or never committed. (Moving 32 bytes at a
/// time in the wider path, where the compilers move 16, gained nothing.)
/// Everything written is committed to the sink by finish(), which must be
/// called before the sink is used in any other way.
class RunWriter {
public:
  RunWriter(ByteSink& sink, const std::uint8_t* block_end)
      : sink_(sink), block_end_(block_end), room_size_(std::min(room_wanted, sink.capacity())) {
    take_room();
  }

  /// Writes the bytes from `from` up to `to`, both in the block.
  [[gnu::always_inline]] void run(const std::uint8_t* from, const std::uint8_t* to) {
    const auto size = static_cast<std::size_t>(to - from);
    if (static_cast<std::size_t>(room_end_ - at_) < size + fixed_run) {
      finish();
      if (size + fixed_run > room_size_) {
        sink_.write(from, size);
        take_room();
        return;
      }
      take_room();
    }
    if (static_cast<std::size_t>(block_end_ - from) >= size + fixed_run) {
      // A run of a field or two moves as a fixed 32 bytes, one of about a
      // line as a fixed 128, so that its length costs no branch where
      // runs are alike.
      if (size <= 32) {
        move<32>(at_, from);
      } else {
        // Up to 192 bytes as the first 128 and the last 64, which overlap
        // (or the first 64 twice), with no branch on the length.
        const std::size_t last = (size - 64) & (0 - static_cast<std::size_t>(size > 64));
        move<128>(at_, from);
        move<64>(at_ + last, from + last);
        for (std::size_t i = 128; i + 64 < size; i += 64)
          move<64>(at_ + i, from + i);
      }
    } else {
      std::memcpy(at_, from, size);
    }
    at_ += size;
  }

  /// Writes the bytes from `from` up to `to` (64 at most, both in the
  /// block), a second comma after each comma whose bit is set in `marks`
  /// (bit 0 for `from`): `Bits` writes 64 bytes' worth at once where the
  /// block and the room allow.
  template <typename Bits>
  [[gnu::always_inline]] void commas_doubled(const std::uint8_t* from, const std::uint8_t* to,
                                             std::uint64_t marks) {
    const auto size = static_cast<std::size_t>(to - from);
    if (static_cast<std::size_t>(room_end_ - at_) < doubling_room) {
      finish();
      if (doubling_room > room_size_) {
        // A sink too small for it: a run and a comma at a time.
        const std::uint8_t* at = from;
        for (; marks != 0; marks &= marks - 1) {
          const std::uint8_t* const mark = from + std::countr_zero(marks) + 1;
          run(at, mark);
          commas(1);
          at = mark;
        }
        run(at, to);
        return;
      }
      take_room();
    }
    if (block_end_ - from >= 64) {
      at_ = Bits::commas_doubled(at_, from, size, marks);
      return;
    }
    for (std::size_t i = 0; i != size; ++i) {
      *at_++ = from[i];
      if ((marks >> i & 1) != 0)
        *at_++ = comma_byte;
    }
  }

  /// Writes `count` commas.
  [[gnu::always_inline]] void commas(std::uint64_t count) {
    if (count <= 16 && room_end_ - at_ >= 16) {
      std::memset(at_, ',', 16);
      at_ += count;
      return;
    }
    finish();
    sink_.fill(',', count);
    take_room();
  }

  /// Takes room anew, after finish(), where another writer has written to
  /// the sink since.
  void resume() { take_room(); }

  /// Commits what was written to the sink.
  void finish() {
    sink_.commit(static_cast<std::size_t>(at_ - room_));
    room_ = at_;
  }

private:
  // Moves `Size` bytes, 16 at a time: where a compiler takes the code for
  // cold, it makes a fixed memcpy of 64 bytes or more a `rep movs`, which
  // costs many times as much on a short run (bench/FIGURES.md).
  template <std::size_t Size>
  [[gnu::always_inline]] static void move(std::uint8_t* to, const std::uint8_t* from) {
    for (std::size_t i = 0; i < Size; i += 16)
      std::memcpy(to + i, from + i, 16);
  }

  static constexpr std::size_t room_wanted = 4096;
  static constexpr std::size_t fixed_run = 128;
  static constexpr std::size_t doubling_room = 144;
  static constexpr std::uint8_t comma_byte = ',';

  void take_room() {
    room_ = at_ = sink_.room(room_size_);
    room_end_ = room_ + room_size_;
  }

  ByteSink& sink_;
  const std::uint8_t* block_end_;
  std::size_t room_size_;
  std::uint8_t* room_ = nullptr;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* room_end_ = nullptr;
};

} // namespace linewright

#endif
