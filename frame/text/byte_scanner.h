#ifndef LINEWRIGHT_FRAME_TEXT_BYTE_SCANNER_H
#define LINEWRIGHT_FRAME_TEXT_BYTE_SCANNER_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/text/byte_lanes.h"
#include "frame/text/dos_text.h"

namespace linewright {

/// Finds, in order, the bytes of a block that are one of `Bytes`: the few
/// bytes a pass must look at (line ends, the end-of-file marker, commas,
/// quotes). Everything between two of them can be handled as one run.
///
/// The block is looked at 64 bytes at a time: a mask of the matching bytes of
/// each stretch is made at once (lanes::base, the masks every processor of
/// the build has) and then handed out bit by bit, so a pass spends no branch
/// on an ordinary byte.
template <std::uint8_t... Bytes> class ByteScanner {
public:
  ByteScanner() = default;
  ByteScanner(const std::uint8_t* begin, const std::uint8_t* end) { reset(begin, end); }

  /// Starts on a new block; the bytes must stay valid while scanning.
  void reset(const std::uint8_t* begin, const std::uint8_t* end) {
    begin_ = begin;
    size_ = static_cast<std::size_t>(end - begin);
    window_ = 0;
    mask_ = size_ == 0 ? 0 : mask_of(0);
  }

  /// The next matching byte after the one returned last, or the block's end
  /// when there is none.
  const std::uint8_t* next() {
    while (mask_ == 0) {
      window_ += 64;
      if (window_ >= size_)
        return begin_ + size_;
      mask_ = mask_of(window_);
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(mask_));
    mask_ &= mask_ - 1;
    return begin_ + window_ + bit;
  }

  const std::uint8_t* end() const { return begin_ + size_; }

private:
  std::uint64_t mask_of(std::size_t offset) const {
    const std::uint8_t* p = begin_ + offset;
    const std::size_t n = size_ - offset;
    if (n < 64) {
      // A block's last stretch, named before it is returned: GCC then lays
      // the 64-byte masks in the straight path (bench/FIGURES.md).
      const std::uint64_t last = lanes::mask_of_first<Bytes...>(p, n);
      return last;
    }
    return lanes::base::mask_of<Bytes...>(p);
  }

  const std::uint8_t* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t window_ = 0;
  std::uint64_t mask_ = 0;
};

/// The masks and copies of a path of byte_lanes.h (base or wide), as a
/// type: a pass writes its loop over the lines once, as a template on it,
/// and runs it through lanes::on_widest_path(), as LanesOn the path it is
/// handed, so that the loop is built under that path's attribute with all
/// that it calls.
struct BaseLanes {
  template <typename... Sets>
  LINEWRIGHT_LANE static std::array<lanes::Mask, sizeof...(Sets)> masks_of(const std::uint8_t* p) {
    return lanes::base::masks_of<Sets...>(p);
  }
  template <std::uint8_t... Bytes> LINEWRIGHT_LANE static bool any_of(const std::uint8_t* p) {
    return lanes::base::any_of<Bytes...>(p);
  }
  LINEWRIGHT_LANE static void copy64(std::uint8_t* to, const std::uint8_t* from) {
    lanes::base::copy64(to, from);
  }
};

struct WideLanes {
  template <typename... Sets>
  LINEWRIGHT_WIDE_TARGET static std::array<lanes::Mask, sizeof...(Sets)>
  masks_of(const std::uint8_t* p) {
    return lanes::wide::masks_of<Sets...>(p);
  }
  template <std::uint8_t... Bytes>
  LINEWRIGHT_WIDE_TARGET static bool any_of(const std::uint8_t* p) {
    return lanes::wide::any_of<Bytes...>(p);
  }
  LINEWRIGHT_WIDE_TARGET static void copy64(std::uint8_t* to, const std::uint8_t* from) {
    lanes::wide::copy64(to, from);
  }
};

/// WideLanes on lanes::WidePath, BaseLanes on the others.
template <typename Path>
using LanesOn = std::conditional_t<std::is_same_v<Path, lanes::WidePath>, WideLanes, BaseLanes>;

/// A line's first byte, which is no line end, as walk_lines() finds it,
/// with the line ends (CR and LF) around it.
struct LineAt {
  const std::uint8_t* start;
  /// Bit i set where start[i] is a line end, for i below 64: the line's
  /// length is std::countr_zero(ahead), or 64 for a longer line.
  lanes::Mask ahead;
  /// Bit 63 - i set where start[-1 - i] is a line end or comes before the
  /// walk's start: std::countl_one(behind) line ends come just before it.
  lanes::Mask behind;
};

/// Asks for the bytes 8 KiB after `p` to be brought into the cache, where
/// they come before `end`, once every 64 bytes of a walk: the processor's
/// own fetching ahead falls behind a pass that spends this little on a
/// byte (bench/FIGURES.md).
LINEWRIGHT_LANE void fetch_ahead(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::ptrdiff_t ahead = 8192;
  if (end - p > ahead)
    __builtin_prefetch(p + ahead);
}

/// The bytes walk_lines() may read past the 64 it walks: a pass reads up
/// to 192 bytes from a line's start, and the masks of the next 64 are
/// taken with each.
inline constexpr std::ptrdiff_t line_walk_reach = 256;

/// Walks the lines of the bytes from `at`, which follows a line end, up to
/// `end`, 64 bytes at a time: the line ends of each 64 are found at once
/// and every line's first byte handed out from them, so that a pass spends
/// no step on a line's other bytes and no branch on its length. Before
/// each 64 bytes from `p`, `lines.window(p, starts)` is told where lines
/// start in them (bit i for p[i]); then `lines.line(line)` gets each in
/// turn. Each may return false to stop the walk there. The walk stops too,
/// before they are told, at 64 bytes that are fewer than line_walk_reach
/// from `end`, or that an end-of-file marker is among or follows within
/// 64: what is left, the pass takes its own way, from where `lines` says
/// it is.
template <typename Lanes, typename Lines>
LINEWRIGHT_LANE void walk_lines(const std::uint8_t* at, const std::uint8_t* end, Lines& lines) {
  using Ends = lanes::ByteSet<carriage_return, line_feed>;
  using Marker = lanes::ByteSet<end_of_file_marker>;
  if (end - at < line_walk_reach)
    return;
  auto [ends, markers] = Lanes::template masks_of<Ends, Marker>(at);
  if (markers != 0)
    return;
  lanes::Mask before = ~lanes::Mask{0};
  for (const std::uint8_t* p = at; end - p >= line_walk_reach; p += 64) {
    fetch_ahead(p, end);
    const auto [next_ends, next_markers] = Lanes::template masks_of<Ends, Marker>(p + 64);
    lanes::Mask starts = ~ends & (ends << 1 | before >> 63);
    if (next_markers != 0 || !lines.window(p, starts))
      return;
    for (; starts != 0; starts &= starts - 1) {
      const auto i = static_cast<unsigned>(std::countr_zero(starts));
      // Shifted twice, so that no shift is by 64.
      const LineAt line{p + i, ends >> i | next_ends << 1 << (63 - i),
                        ends << 1 << (63 - i) | before >> i};
      if (!lines.line(line))
        return;
    }
    before = ends;
    ends = next_ends;
  }
}

/// Where the last line of `size` bytes starts: the offset just after their
/// last LF, and just after their last CR or LF (0 where there is none).
struct LastLineEnds {
  std::size_t after_line_feed;
  std::size_t after_line_end;
};

/// Finds LastLineEnds from the end backwards, 64 bytes at a time (the
/// masks of lanes::base): a block of whole lines stops at its last LF,
/// near its end; a block inside a line longer than a block is looked at
/// once, its last CR found on the way.
inline LastLineEnds last_line_ends(const std::uint8_t* bytes, std::size_t size) {
  using LineFeed = lanes::ByteSet<line_feed>;
  using CarriageReturn = lanes::ByteSet<carriage_return>;
  LastLineEnds found{0, 0};
  std::size_t at = size;
  // The masks of the 64 bytes from `from` (or of fewer, from 0).
  const auto look = [&](std::size_t from, lanes::Mask lfs, lanes::Mask crs) {
    if (found.after_line_end == 0 && (lfs | crs) != 0)
      found.after_line_end = from + 64 - static_cast<std::size_t>(std::countl_zero(lfs | crs));
    if (lfs != 0)
      found.after_line_feed = from + 64 - static_cast<std::size_t>(std::countl_zero(lfs));
    return lfs != 0;
  };
  for (; at >= 64; at -= 64) {
    const auto [lfs, crs] = lanes::base::masks_of<LineFeed, CarriageReturn>(bytes + at - 64);
    if (look(at - 64, lfs, crs))
      return found;
  }
  // The first bytes, fewer than 64.
  look(0, lanes::mask_of_first<line_feed>(bytes, at),
       lanes::mask_of_first<carriage_return>(bytes, at));
  return found;
}

/// Room in a sink's buffer (a ByteSink), taken some bytes at a time and
/// written through a cursor that the pass keeps itself: the sink's members
/// are not loaded and stored again at every line, as the stores of the
/// bytes could change any of them. What is written past the bytes counted
/// is written over later or never committed.
template <typename Sink> class SinkRoom {
public:
  /// Room of `size` bytes at a time, at most the sink's capacity().
  SinkRoom(Sink& sink, std::size_t size) : sink_(sink), size_(size) { take(); }

  /// Where to write from: `at` itself, or the start of new room when fewer
  /// than `need` bytes (at most the size) are left from `at`, the bytes
  /// before `at` committed first. Marked likely to have room: GCC then
  /// keeps the walks' state in registers and the new room's in memory
  /// (bench/FIGURES.md).
  std::uint8_t* ensure(std::uint8_t* at, std::size_t need) {
    if (holds(at, need)) [[likely]]
      return at;
    finish(at);
    take();
    return start_;
  }

  /// Whether `need` bytes are left from `at`.
  bool holds(const std::uint8_t* at, std::size_t need) const {
    return static_cast<std::size_t>(end_ - at) >= need;
  }

  /// Commits the bytes before `at`: the sink may be used again.
  void finish(std::uint8_t* at) {
    sink_.commit(static_cast<std::size_t>(at - start_));
    start_ = at;
  }

  std::uint8_t* start() const { return start_; }

private:
  void take() {
    start_ = sink_.room(size_);
    end_ = start_ + size_;
  }

  Sink& sink_;
  std::size_t size_;
  std::uint8_t* start_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

} // namespace linewright

#endif
