#ifndef LINEWRIGHT_TESTS_SUPPORT_MEMORY_FEED_H
#define LINEWRIGHT_TESTS_SUPPORT_MEMORY_FEED_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/pipeline/pipeline.h"
#include "frame/pipeline/plan.h"
#include "tests/support/memory_io.h"

/// A pass run on memory through the programs' own sources and sinks, for
/// the tests and the fuzz targets.
namespace linewright::test {

/// How a pass is fed: the largest piece a read hands out, the input block
/// and the output buffer. Small sizes put block boundaries everywhere. With
/// a ring depth of 1 or more, the run goes through the pipeline with its
/// inputs read ahead, its result written behind, or both (the block's size
/// picks), on threads of their own, through rings of that many blocks;
/// with `workers`, a line pass is edited by that many more editors than the
/// caller's thread, side by side, in blocks of at most `stretch` bytes.
/// With neither, the pass reads blocks that are scribbled over once it asks
/// for the next.
struct Feed {
  std::size_t piece;
  std::size_t block;
  std::size_t sink;
  std::size_t ring = 0;
  unsigned workers = 0;
  std::size_t stretch = 64;
};

/// Hands a pass the bytes of a reader a block at a time, in its own thread,
/// and scribbles over each block once the next is asked for: a pass that
/// still looks at a block after asking for the next sees other bytes, and
/// its result changes.
class ScribblingFeed final : public BlockFeed {
public:
  ScribblingFeed(std::span<const std::uint8_t> bytes, std::size_t piece, std::size_t block)
      : reader_(bytes, piece), buffer_(std::max<std::size_t>(block, 1)) {}

  std::span<const std::uint8_t> next_block() override {
    // Bytes that matter to the passes, so that a stale look shows.
    static constexpr std::uint8_t scribble[] = {13, 10, 26, ',', '"', '\'', '#'};
    for (std::size_t i = 0; i < held_; ++i)
      buffer_[i] = scribble[(i + held_) % sizeof scribble];
    held_ = at_end_ ? 0 : reader_.read(buffer_.data(), buffer_.size());
    at_end_ = held_ == 0;
    return {buffer_.data(), held_};
  }

private:
  MemoryReader reader_;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;
  bool at_end_ = false;
};

/// The plan and sizes a feed asks for.
inline Plan plan_of(const Feed& feed) {
  if (feed.workers != 0)
    return {true, true, std::min(feed.workers + 1, most_editors)};
  if (feed.ring == 0)
    return {};
  return {feed.block % 3 != 1, feed.block % 3 != 2, 0};
}

inline Sizes sizes_of(const Feed& feed) {
  const Plan plan = plan_of(feed);
  if (plan.editors >= 2)
    return {feed.stretch, plan.editors + 1 + feed.stretch % 3, feed.sink,
            plan.editors + 2 + feed.stretch % 2};
  const std::size_t ring = std::max<std::size_t>(feed.ring, 1);
  return {feed.block, ring, feed.sink, ring};
}

/// Runs `pass(sources, sink)` over `inputs`, each read in pieces of its
/// feed's size, as the first feed says, and returns the result. With a
/// line `edit(editor, source, sink)`, the one input is edited by the
/// feed's editors instead.
template <typename Pass>
std::vector<std::uint8_t> run_inputs_on_memory(std::span<const std::vector<std::uint8_t>> inputs,
                                               std::span<const Feed> feeds, Pass pass) {
  MemoryWriter writer;
  const Feed& feed = feeds[0];
  if (feed.ring == 0 && feed.workers == 0) {
    std::vector<ScribblingFeed> made;
    made.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
      made.emplace_back(inputs[i], feeds[i].piece, feeds[i].block);
    std::array<ByteSource, 2> sources{ByteSource(made[0]), ByteSource(made.back())};
    WriterOutlet outlet(writer, feed.sink);
    ByteSink sink(outlet);
    pass(std::span<ByteSource>(sources.data(), inputs.size()), sink);
    sink.flush();
    return writer.bytes();
  }
  // A pass over its inputs has no editors: only a line program's one input
  // is edited side by side.
  Feed ahead = feed;
  ahead.workers = 0;
  std::vector<MemoryReader> readers;
  readers.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i)
    readers.emplace_back(inputs[i], feeds[i].piece);
  std::array<Reader*, 2> reading{&readers[0], &readers.back()};
  const Sizes sizes = sizes_of(ahead);
  std::vector<std::uint8_t> memory(Pipeline::memory_size(inputs.size(), sizes));
  Pipeline pipeline = Pipeline::with_test_sizes(std::span(reading.data(), inputs.size()), writer,
                                                plan_of(ahead), sizes, memory);
  pipeline.start(Intake{});
  pipeline.run_pass(pass);
  return writer.bytes();
}

/// Runs `pass(source, sink)` on `input` as `feed` says and returns the
/// result.
template <typename Pass>
std::vector<std::uint8_t> run_on_memory(const std::vector<std::uint8_t>& input, Feed feed,
                                        Pass pass) {
  return run_inputs_on_memory(
      std::span(&input, 1), std::span(&feed, 1),
      [&pass](std::span<ByteSource> sources, ByteSink& sink) { pass(sources[0], sink); });
}

/// Edits `input` with `edit(editor, source, sink)` as a line program whose
/// edits start at `starts` does, by the feed's editors, and returns the
/// result. The source tells whether its end is the input's.
template <typename Edit>
std::vector<std::uint8_t> run_lines_on_memory(const std::vector<std::uint8_t>& input, Feed feed,
                                              Edit edit, JobStart starts = JobStart::line) {
  if (feed.workers == 0)
    return run_on_memory(input, feed,
                         [&edit](ByteSource& source, ByteSink& sink) { edit(0, source, sink); });
  MemoryReader reader(input, feed.piece);
  Reader* reading = &reader;
  MemoryWriter writer;
  const Sizes sizes = sizes_of(feed);
  std::vector<std::uint8_t> memory(Pipeline::memory_size(1, sizes));
  Pipeline pipeline =
      Pipeline::with_test_sizes(std::span(&reading, 1), writer, plan_of(feed), sizes, memory);
  pipeline.start({.lines = true, .starts = starts});
  pipeline.run_lines(edit);
  return writer.bytes();
}

} // namespace linewright::test

#endif
