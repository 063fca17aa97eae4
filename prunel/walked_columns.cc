#include "prunel/walked_columns.h"

#include <algorithm>
#include <bit>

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

// The walk's lines, their columns and line ends written at the cursor
// `out_` into room of the sink.
template <typename Lanes> class WalkedColumns {
public:
  WalkedColumns(const std::uint8_t* at, Position first, Position bound, ByteSink& result)
      : from_(static_cast<std::size_t>(first - 1)),
        to_(static_cast<std::size_t>(std::max<Position>(bound - 1, 0))), room_(result, room_size),
        out_(room_.start()), done_(at), line_(at) {}

  bool window(const std::uint8_t* /*p*/, lanes::Mask /*starts*/) {
    out_ = room_.ensure(out_, window_room);
    return true;
  }

  bool line(const LineAt& line) {
    // The line ends before the line, those not yet written: up to 64.
    const auto ends = static_cast<std::size_t>(std::countl_one(line.behind));
    if (ends == 64 && line.start - 64 > done_)
      return false;
    const std::uint8_t* const run = std::max(done_, line.start - ends);
    Lanes::copy64(out_, run);
    out_ += line.start - run;
    // The columns, as 64 bytes whatever their number.
    const std::size_t length =
        std::min(static_cast<std::size_t>(std::countr_zero(line.ahead)), to_);
    Lanes::copy64(out_, line.start + from_);
    out_ += length > from_ ? length - from_ : 0;
    done_ = line.start + length;
    line_ = line.start;
    return true;
  }

  ColumnsStop finish() {
    room_.finish(out_);
    return {done_, done_ - line_};
  }

private:
  const std::size_t from_; // the index in the line of the first byte taken
  const std::size_t to_;   // and of the byte after the last
  SinkRoom<ByteSink> room_;
  std::uint8_t* out_;
  const std::uint8_t* done_; // the first byte not yet written or left out
  const std::uint8_t* line_; // the start of done_'s line
};

template <typename Lanes>
[[gnu::always_inline]] inline ColumnsStop walk(const std::uint8_t* at, const std::uint8_t* end,
                                               Position first, Position bound, ByteSink& result) {
  WalkedColumns<Lanes> lines(at, first, bound, result);
  walk_lines<Lanes>(at, end, lines);
  return lines.finish();
}

[[gnu::flatten]] ColumnsStop walk_base(const std::uint8_t* at, const std::uint8_t* end,
                                       Position first, Position bound, ByteSink& result) {
  return walk<BaseLanes>(at, end, first, bound, result);
}

#if defined(LINEWRIGHT_WIDE)
[[gnu::flatten]] LINEWRIGHT_WIDE ColumnsStop walk_wide(const std::uint8_t* at,
                                                       const std::uint8_t* end, Position first,
                                                       Position bound, ByteSink& result) {
  return walk<WideLanes>(at, end, first, bound, result);
}
#endif

} // namespace

bool walks_columns(Position first, Position bound, const ByteSink& result) {
  return first >= 1 && bound <= most_bound && result.capacity() >= room_size;
}

ColumnsStop copy_walked_columns(const std::uint8_t* at, const std::uint8_t* end, Position first,
                                Position bound, ByteSink& result) {
#if defined(LINEWRIGHT_WIDE)
  static const bool wide = lanes::wide_supported();
  if (wide)
    return walk_wide(at, end, first, bound, result);
#endif
  return walk_base(at, end, first, bound, result);
}

} // namespace linewright
