#ifndef LINEWRIGHT_TESTS_SUPPORT_MEMORY_FEED_H
#define LINEWRIGHT_TESTS_SUPPORT_MEMORY_FEED_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "frame/line_pass.h"
#include "tests/support/memory_io.h"
#if LINEWRIGHT_THREADS
#include "frame/line_jobs.h"
#include "frame/read_ahead.h"
#include "frame/write_behind.h"
#endif

/// A pass run on memory through the programs' own sources and sinks, for
/// the tests and the fuzz targets.
namespace linewright::test {

/// How a pass is fed: the largest piece a read hands out, the input block
/// and the output buffer. Small sizes put block boundaries everywhere. With
/// a ring depth of 1 or more, the input is read ahead and the result written
/// behind on threads of their own, through rings of that many blocks. A line pass is edited by that
/// many `workers` at once, in stretches of at most `stretch` bytes; with none, in one edit.
struct Feed {
  std::size_t piece;
  std::size_t block;
  std::size_t sink;
  std::size_t ring = 0;
  unsigned workers = 0;
  std::size_t stretch = 64;
};

/// One input on memory, fed as `feed` says; it keeps its own copy.
class MemoryInput {
public:
  MemoryInput(std::vector<std::uint8_t> input, Feed feed)
      : input_(std::move(input)), reader_(input_, feed.piece),
        buffer_(feed.block * std::max<std::size_t>(feed.ring, 1)),
        source_(reader_, std::span(buffer_).first(feed.block)) {
#if LINEWRIGHT_THREADS
    if (feed.ring != 0) {
      ahead_.emplace(reader_, buffer_, ReadAhead::Shape{feed.block, feed.ring});
      if (ahead_->start()) {
        ahead_->go();
        source_ = ByteSource(*ahead_);
      }
    }
#endif
  }
  ByteSource& source() { return source_; }

private:
  std::vector<std::uint8_t> input_;
  MemoryReader reader_;
  std::vector<std::uint8_t> buffer_;
#if LINEWRIGHT_THREADS
  std::optional<ReadAhead> ahead_;
#endif
  ByteSource source_;
};

/// The result on memory, written through a sink of the feed's size.
class MemoryResult {
public:
  explicit MemoryResult(Feed feed)
      : buffer_(feed.sink * std::max<std::size_t>(feed.ring, 1)),
        sink_(writer_, std::span(buffer_).first(feed.sink)) {
#if LINEWRIGHT_THREADS
    if (feed.ring != 0) {
      behind_.emplace(writer_, buffer_, feed.sink, feed.ring);
      if (behind_->start())
        sink_ = ByteSink(*behind_);
    }
#endif
  }
  ByteSink& sink() { return sink_; }
  /// Everything written; the sink is finished first.
  const std::vector<std::uint8_t>& bytes() {
    sink_.finish();
    return writer_.bytes();
  }

private:
  MemoryWriter writer_;
  std::vector<std::uint8_t> buffer_;
#if LINEWRIGHT_THREADS
  std::optional<WriteBehind> behind_;
#endif
  ByteSink sink_;
};

/// Edits `input` with `edit(worker, source, sink, last)` as a line pass, by
/// the feed's workers, and returns the result.
template <typename Edit>
std::vector<std::uint8_t> run_lines_on_memory(const std::vector<std::uint8_t>& input, Feed feed,
                                              Edit edit) {
  LinePassOf<Edit> pass(std::move(edit));
  MemoryInput in(input, feed);
  MemoryResult result(feed);
  LinesInOrder in_order;
  LineRunner* lines = &in_order;
#if LINEWRIGHT_THREADS
  // The result memory of a stretch is the sink's size: a small one makes
  // stretches write as they go.
  std::vector<std::uint8_t> memory;
  std::optional<LineJobs> jobs;
  if (feed.workers != 0) {
    const LineJobs::Shape shape{feed.stretch, feed.sink, feed.workers,
                                feed.workers + 1 + feed.stretch % 3};
    memory.resize(LineJobs::memory_size(shape));
    if (jobs.emplace(memory, shape).start())
      lines = &*jobs;
  }
#endif
  lines->run(pass, in.source(), result.sink());
  return result.bytes();
}

} // namespace linewright::test

#endif
