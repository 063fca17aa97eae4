#ifndef LINEWRIGHT_TESTS_SUPPORT_MEMORY_FEED_H
#define LINEWRIGHT_TESTS_SUPPORT_MEMORY_FEED_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "tests/support/memory_io.h"

/// A pass run on memory through the programs' own sources and sinks, for
/// the tests and the fuzz targets.
namespace linewright::test {

/// How a pass is fed: the largest piece a read hands out, the input block
/// and the output buffer. Small sizes put block boundaries everywhere.
struct Feed {
  std::size_t piece;
  std::size_t block;
  std::size_t sink;
};

/// One input on memory, fed as `feed` says; it keeps its own copy.
class MemoryInput {
public:
  MemoryInput(std::vector<std::uint8_t> input, Feed feed)
      : input_(std::move(input)), reader_(input_, feed.piece), buffer_(feed.block),
        source_(reader_, buffer_) {}
  ByteSource& source() { return source_; }

private:
  std::vector<std::uint8_t> input_;
  MemoryReader reader_;
  std::vector<std::uint8_t> buffer_;
  ByteSource source_;
};

/// The result on memory, written through a sink of the feed's size.
class MemoryResult {
public:
  explicit MemoryResult(Feed feed) : buffer_(feed.sink), sink_(writer_, buffer_) {}
  ByteSink& sink() { return sink_; }
  const std::vector<std::uint8_t>& bytes() {
    sink_.flush();
    return writer_.bytes();
  }

private:
  MemoryWriter writer_;
  std::vector<std::uint8_t> buffer_;
  ByteSink sink_;
};

} // namespace linewright::test

#endif
