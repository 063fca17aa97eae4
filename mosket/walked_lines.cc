#include "mosket/walked_lines.h"

#include <algorithm>
#include <bit>

#include "frame/text/byte_scanner.h"

namespace linewright {

namespace {

// Room taken from the sink at a time: a buffer is handed on at most this
// much short of full.
constexpr std::size_t room_size = 4096;

// The room 64 bytes of the walk need besides what their lines' starts
// insert: the walk's cursor in the input moves from at least 128 before
// them to at most 192 after, and the last store runs up to 128 past what it
// counts.
constexpr std::size_t window_room = 448;

// The walk's lines, edited at the cursor `out_` into room of the sink. The
// bytes from `kept_` up to the next line's start are kept as they are: the
// rest of a line after its edited start, and its line end, which the plan
// leaves idle. With `OneChunk`, the edit is one chunk, held here; with
// `Far`, it reaches past a line's first 64 bytes.
template <typename Lanes, bool OneChunk, bool Far> class WalkedLines {
public:
  WalkedLines(const std::uint8_t* at, const LineStart& start, ByteSink& result)
      : start_(start), columns_(start.columns()), chunks_(start.in_place_chunks()),
        chunk_(start.chunk(0)), need_(room_needed(start)), room_(result, room_size),
        out_(room_.start()), kept_(at), line_(at) {}

  // The room a window needs: up to 32 lines start in it.
  static std::size_t room_needed(const LineStart& start) {
    return window_room + 32 * start.most_inserted();
  }

  bool window(const std::uint8_t* p, lanes::Mask /*starts*/) {
    out_ = room_.ensure(out_, need_);
    // A line longer than the 64 bytes before `p`: its kept bytes are
    // written as the walk passes them, so that none waits longer.
    if (p - kept_ > 64) {
      Lanes::copy64(out_, kept_);
      out_ += 64;
      kept_ += 64;
    }
    return true;
  }

  bool line(const LineAt& line) {
    // The columns edited: up to the line's end, found in the line ends of
    // the 64 bytes after the first where the edit reaches that far; the
    // walk looked for markers only up to 64 bytes past this 64.
    auto length = static_cast<std::size_t>(std::countr_zero(line.ahead));
    if (Far && length == 64) {
      const auto [ends, markers] =
          Lanes::template masks_of<lanes::ByteSet<carriage_return, line_feed>,
                                   lanes::ByteSet<end_of_file_marker>>(line.start + 64);
      if (markers != 0)
        return false;
      length += static_cast<std::size_t>(std::countr_zero(ends));
    }
    // The kept bytes before the line, up to 128 (window()), moved as one
    // or two fixed 64 bytes.
    const auto kept = static_cast<std::size_t>(line.start - kept_);
    Lanes::copy64(out_, kept_);
    if (kept > 64)
      Lanes::copy64(out_ + 64, kept_ + 64);
    out_ += kept;
    const std::size_t n = std::min(length, columns_);
    if constexpr (OneChunk) {
      LineStart::write_chunk(out_, line.start, chunk_);
    } else {
      for (std::size_t i = 0; i < chunks_; ++i)
        LineStart::write_chunk(out_ + 16 * i, line.start, start_.chunk(i));
    }
    out_ += start_.size(n);
    kept_ = line.start + n;
    line_ = line.start;
    return true;
  }

  WalkStop finish() {
    room_.finish(out_);
    return {kept_, kept_ - line_};
  }

private:
  const LineStart& start_;
  const std::size_t columns_;
  const std::size_t chunks_;
  const LineStart::Chunk chunk_; // the first, held where the stores cannot change it
  const std::size_t need_;
  SinkRoom<ByteSink> room_;
  std::uint8_t* out_;
  const std::uint8_t* kept_; // the first byte not yet written
  const std::uint8_t* line_; // the start of kept_'s line
};

template <typename Lanes, bool OneChunk, bool Far>
[[gnu::always_inline]] inline WalkStop walk_as(const std::uint8_t* at, const std::uint8_t* end,
                                               const LineStart& start, ByteSink& result) {
  WalkedLines<Lanes, OneChunk, Far> lines(at, start, result);
  walk_lines<Lanes>(at, end, lines);
  return lines.finish();
}

template <typename Lanes>
[[gnu::always_inline]] inline WalkStop walk(const std::uint8_t* at, const std::uint8_t* end,
                                            const LineStart& start, ByteSink& result) {
  if (start.columns() > 64)
    return walk_as<Lanes, false, true>(at, end, start, result);
  if (start.in_place_chunks() == 1)
    return walk_as<Lanes, true, false>(at, end, start, result);
  return walk_as<Lanes, false, false>(at, end, start, result);
}

// The walk on a path of byte_lanes.h, for lanes::on_widest_path().
template <typename Path> struct Walk {
  [[gnu::always_inline]] static WalkStop run(const std::uint8_t* at, const std::uint8_t* end,
                                             const LineStart* start, ByteSink* result) {
    return walk<LanesOn<Path>>(at, end, *start, *result);
  }
};

} // namespace

bool walks_lines(bool line_ends_idle, const LineStart& start, const ByteSink& result) {
  return line_ends_idle && start.in_place() && result.capacity() >= room_size &&
         WalkedLines<BaseLanes, false, false>::room_needed(start) <= room_size;
}

WalkStop edit_walked_lines(const std::uint8_t* at, const std::uint8_t* end, const LineStart& start,
                           ByteSink& result) {
  // The base path with the shuffles of write_chunk(): the walk runs only
  // where the start is edited in place, which needs them (LineStart).
  return lanes::on_widest_path<Walk, lanes::ShufflingPath>(at, end, &start, &result);
}

} // namespace linewright
