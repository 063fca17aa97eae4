#include "prunel/walked_columns.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frame/text/byte_scanner.h"

namespace linewright {

namespace {

// Room taken from the sink at a time: a buffer is handed on at most this
// much short of full.
constexpr std::size_t room_size = 4096;

// The room 64 bytes of the walk need: what they write comes from the 64
// bytes before them up to the 128 after, each byte once, and the last
// store runs up to 64 past what it counts.
constexpr std::size_t window_room = 256;

// The bound of the positions walked: a line's columns are found from the
// line ends of its first 64 bytes.
constexpr Position most_bound = 64;

// Up to 64 bytes from `from` to `to`, moved as a fixed 16 bytes, or 64.
template <typename Lanes>
[[gnu::always_inline]] inline void copy_up_to_64(std::uint8_t* to, const std::uint8_t* from,
                                                 std::size_t size) {
  if (size > 16)
    Lanes::copy64(to, from);
  else
    std::memcpy(to, from, 16);
}

// The walk's lines, their columns and line ends written at the cursor
// `out_` into room of the sink. With `Narrow`, the columns are 16 at most.
template <typename Lanes, bool Narrow> class WalkedColumns {
public:
  WalkedColumns(const std::uint8_t* at, Position first, Position bound, ByteSink& result)
      : from_(static_cast<std::size_t>(std::min<Position>(first - 1, most_bound))),
        to_(static_cast<std::size_t>(std::max<Position>(bound - 1, 0))), room_(result, room_size),
        out_(room_.start()), done_(at), line_(at), run_(at) {}

  bool window(const std::uint8_t* /*p*/, lanes::Mask /*starts*/) {
    out_ = room_.ensure(out_, window_room);
    return true;
  }

  bool line(const LineAt& line) {
    // The line ends just before the line: from the end of the line before
    // where that was shorter than 64 bytes, else found from the masks, up
    // to 64 of them. More than 64 are left to the pass's own way.
    const std::uint8_t* run = run_;
    if (run == nullptr) {
      const auto ends = static_cast<std::size_t>(std::countl_one(line.behind));
      if (ends == 64 && line.start - 64 > done_)
        return false;
      run = std::max(done_, line.start - ends);
    } else if (line.start - run > 64) {
      return false;
    }
    copy_up_to_64<Lanes>(out_, run, static_cast<std::size_t>(line.start - run));
    out_ += line.start - run;
    // The columns, as a fixed 16 or 64 bytes whatever their number.
    const auto length = static_cast<std::size_t>(std::countr_zero(line.ahead));
    const std::size_t taken = std::min(length, to_);
    if constexpr (Narrow)
      std::memcpy(out_, line.start + from_, 16);
    else
      Lanes::copy64(out_, line.start + from_);
    out_ += taken > from_ ? taken - from_ : 0;
    done_ = line.start + taken;
    line_ = line.start;
    run_ = length < 64 ? line.start + length : nullptr;
    return true;
  }

  ColumnsStop finish() {
    room_.finish(out_);
    return {done_, done_ - line_};
  }

private:
  // The index in the line of the first byte taken (or, where that is past
  // the last, one no line's taken bytes reach), and of the byte after the
  // last.
  const std::size_t from_;
  const std::size_t to_;
  SinkRoom<ByteSink> room_;
  std::uint8_t* out_;
  const std::uint8_t* done_; // the first byte not yet written or left out
  const std::uint8_t* line_; // the start of done_'s line
  const std::uint8_t* run_;  // where its line ends start, if known
};

template <typename Lanes>
[[gnu::always_inline]] inline ColumnsStop walk(const std::uint8_t* at, const std::uint8_t* end,
                                               Position first, Position bound, ByteSink& result) {
  if (bound - first <= 16) {
    WalkedColumns<Lanes, true> lines(at, first, bound, result);
    walk_lines<Lanes>(at, end, lines);
    return lines.finish();
  }
  WalkedColumns<Lanes, false> lines(at, first, bound, result);
  walk_lines<Lanes>(at, end, lines);
  return lines.finish();
}

// The walk on a path of byte_lanes.h, for lanes::on_widest_path().
template <typename Path> struct Walk {
  [[gnu::always_inline]] static ColumnsStop run(const std::uint8_t* at, const std::uint8_t* end,
                                                Position first, Position bound, ByteSink* result) {
    return walk<LanesOn<Path>>(at, end, first, bound, *result);
  }
};

} // namespace

bool walks_columns(Position first, Position bound, const ByteSink& result) {
  return first >= 1 && bound <= most_bound && result.capacity() >= room_size;
}

ColumnsStop copy_walked_columns(const std::uint8_t* at, const std::uint8_t* end, Position first,
                                Position bound, ByteSink& result) {
  return lanes::on_widest_path<Walk>(at, end, first, bound, &result);
}

} // namespace linewright
