#include "wendar/joined_lines.h"

#include <bit>
#include <cstddef>

#include "frame/text/byte_scanner.h"
#include "frame/text/dos_text.h"

namespace linewright {

namespace {

// Room taken from the sink at a time: a buffer is handed on at most this
// much short of full.
constexpr std::size_t room_size = 4096;

// The line ends of one input, found 64 bytes at a time from where the join
// starts in it, and handed out in order by next(): an LF (`Lf`), or with
// `Cr` a CR or an LF that no CR comes just before. The first byte needs
// none before it: it starts a line, and no line ends with CR.
template <typename Lanes, bool Cr> class LineEnds {
public:
  LineEnds(const std::uint8_t* at, const std::uint8_t* end) : window_(at), last_(end - join_reach) {
    look();
  }

  /// The next line end, or nullptr where it is not in 64 bytes at least
  /// join_reach from the block's end that hold no end-of-file marker.
  const std::uint8_t* next() {
    while (bits_ == 0) {
      window_ += 64;
      if (window_ > last_)
        return nullptr;
      look();
    }
    const std::uint8_t* at = window_ + std::countr_zero(bits_);
    bits_ &= bits_ - 1;
    return at;
  }

private:
  // The line ends of the 64 bytes at window_; none, and no more, where
  // they hold a marker.
  void look() {
    fetch_ahead(window_, last_);
    const auto [crs, lfs] =
        Lanes::template masks_of<lanes::ByteSet<carriage_return>, lanes::ByteSet<line_feed>>(
            window_);
    if (Lanes::template any_of<end_of_file_marker>(window_)) {
      last_ = window_;
      return;
    }
    bits_ = Cr ? crs | (lfs & ~(crs << 1 | cr_before_)) : lfs;
    cr_before_ = crs >> 63;
  }

  const std::uint8_t* window_;
  const std::uint8_t* last_; // the last window it may look at
  lanes::Mask bits_ = 0;
  lanes::Mask cr_before_ = 0;
};

// Copies the `size` bytes at `from` to the room at `out`, which has room
// for 128 bytes: 64 at a time, and in new room where a long line needs it,
// after which there is room for 256 bytes.
template <typename Lanes>
[[gnu::always_inline]] inline std::uint8_t* copy(SinkRoom<ByteSink>& room, std::uint8_t* out,
                                                 const std::uint8_t* from, std::size_t size) {
  while (size > 64) {
    Lanes::copy64(out, from);
    out = room.ensure(out + 64, 256);
    from += 64;
    size -= 64;
  }
  Lanes::copy64(out, from);
  return out + size;
}

// Commits what the join wrote and tells where it stopped.
inline JoinStop stop(SinkRoom<ByteSink>& room, std::uint8_t* out, JoinStop where) {
  room.finish(out);
  return where;
}

template <typename Lanes>
[[gnu::always_inline]] inline JoinStop join(const std::uint8_t* a, const std::uint8_t* a_end,
                                            const std::uint8_t* b, const std::uint8_t* b_end,
                                            ByteSink& result) {
  if (a_end - a < join_reach || b_end - b < join_reach)
    return {a, b, false};
  LineEnds<Lanes, true> in_a(a, a_end);
  LineEnds<Lanes, false> in_b(b, b_end);
  SinkRoom<ByteSink> room(result, room_size);
  std::uint8_t* out = room.start();
  for (;;) {
    out = room.ensure(out, 256);
    // Pairs of lines of up to 64 bytes each, while the room holds 256
    // bytes, in a loop with no call, which would take the masks' constants
    // and the state of both inputs out of registers (bench/FIGURES.md). It
    // leaves at a line longer than that, A's (`a_stop`) or B's (`b_stop`),
    // and where the room runs short.
    const std::uint8_t* a_stop = nullptr;
    const std::uint8_t* a_next = nullptr;
    const std::uint8_t* b_stop = nullptr;
    for (;;) {
      // A's line, without its line end: LF or CR LF. The LF of CR LF is
      // not a line end of its own.
      a_stop = in_a.next();
      if (a_stop == nullptr)
        return stop(room, out, {a, b, false});
      a_next = a_stop + 1;
      if (*a_stop == carriage_return) {
        if (*a_next != line_feed)
          return stop(room, out, {a, b, false});
        ++a_next;
      }
      if (a_stop - a > 64)
        break;
      Lanes::copy64(out, a);
      out += a_stop - a;
      a = a_next;
      a_stop = nullptr;
      // B's line, with its LF.
      b_stop = in_b.next();
      if (b_stop == nullptr)
        return stop(room, out, {a, b, true});
      if (b_stop + 1 - b > 64)
        break;
      Lanes::copy64(out, b);
      out += b_stop + 1 - b;
      b = b_stop + 1;
      b_stop = nullptr;
      if (!room.holds(out, 256))
        break;
    }
    if (a_stop != nullptr) {
      out = copy<Lanes>(room, out, a, static_cast<std::size_t>(a_stop - a));
      a = a_next;
      b_stop = in_b.next();
      if (b_stop == nullptr)
        return stop(room, out, {a, b, true});
    }
    if (b_stop != nullptr) {
      out = copy<Lanes>(room, out, b, static_cast<std::size_t>(b_stop + 1 - b));
      b = b_stop + 1;
    }
  }
}

// The join on a path of byte_lanes.h, for lanes::on_widest_path().
template <typename Path> struct Join {
  [[gnu::always_inline]] static JoinStop run(const std::uint8_t* a, const std::uint8_t* a_end,
                                             const std::uint8_t* b, const std::uint8_t* b_end,
                                             ByteSink* result) {
    return join<LanesOn<Path>>(a, a_end, b, b_end, *result);
  }
};

} // namespace

JoinStop join_lines(const std::uint8_t* a, const std::uint8_t* a_end, const std::uint8_t* b,
                    const std::uint8_t* b_end, ByteSink& result) {
  if (result.capacity() < room_size)
    return {a, b, false};
  return lanes::on_widest_path<Join>(a, a_end, b, b_end, &result);
}

} // namespace linewright
