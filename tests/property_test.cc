// The fast passes against the plain one-byte-at-a-time models, on many
// random inputs, edit lists and ways of feeding them.

#include <algorithm>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "frame/text/edit_plan.h"
#include "mosket/mosket_pass.h"
#include "prunel/prunel_pass.h"
#include "tarvin/tarvin_pass.h"
#include "tests/models/model_passes.h"
#include "tests/support/memory_spill.h"
#include "tests/support/random_edits.h"
#include "tests/support/test_support.h"
#include "wendar/wendar_pass.h"

namespace linewright {
namespace {

using test::Bytes;
using test::Feed;

constexpr int rounds = 4000;

class Random {
public:
  explicit Random(unsigned seed) : engine_(seed) {}

  std::size_t below(std::size_t n) { return engine_() % n; }

  // Mostly the bytes that matter, sometimes any byte.
  Bytes input() {
    static constexpr std::uint8_t telling[] = {13, 10, 26, ',', '"', '\'', ' ', 0, 255, 'a', 'b'};
    Bytes bytes(below(4) == 0 ? below(600) : below(80));
    const bool few_markers = below(2) == 0;
    for (auto& b : bytes) {
      b = below(4) == 0 ? static_cast<std::uint8_t>(below(256)) : telling[below(sizeof telling)];
      if (few_markers && b == 26)
        b = 'm';
    }
    return bytes;
  }

  Number column() { return test::random_column(*this); }

  // Mostly a few pairs, sometimes many.
  EditList edits() { return test::random_edits(*this, below(8) == 0 ? max_edit_pairs : 5); }

  std::size_t operator()(std::size_t n) { return below(n); }

  // Half the time read ahead and written behind, through rings of 1 to 4
  // blocks; but not a
  // result of many kilobytes, whose tiny blocks handed between threads would
  // take seconds.
  test::Feed feed(std::size_t result_size = 0) {
    const std::size_t ring = below(2) == 0 || result_size > 4096 ? 0 : 1 + below(4);
    // A large buffer now and then, so that a line's start is edited at once.
    const std::size_t sink = below(4) == 0 ? 4096 : 1 + below(60);
    return {1 + below(90), 1 + below(140), sink, ring};
  }

  // As feed(), and a quarter of the time edited by 1 to 4 workers at once,
  // in stretches of up to 200 bytes.
  test::Feed line_feed(std::size_t result_size = 0) {
    test::Feed feed = this->feed(result_size);
    if (below(4) == 0) {
      feed.workers = static_cast<unsigned>(1 + below(4));
      feed.stretch = 1 + below(200);
    }
    return feed;
  }

  // As line_feed(), for tarvin's windows of 64 bytes: blocks of whole
  // windows and a few bytes more (always, or half of the time), and one time
  // in `large_one_in` blocks and a sink of several KiB, as the programs have.
  test::Feed window_feed(std::size_t result_size, bool always_windows, unsigned large_one_in) {
    test::Feed feed = line_feed(result_size);
    if (always_windows || below(2) == 0)
      feed.block = 64 * (1 + below(8)) + below(3);
    if (below(large_one_in) == 0) {
      feed.block = 4096 * (1 + below(4));
      feed.sink = 4096;
    }
    feed.piece = std::max(feed.piece, feed.block);
    return feed;
  }

private:
  std::mt19937 engine_;
};

std::string describe(const Bytes& input, const EditList& list, test::Feed feed) {
  std::ostringstream d;
  d << "input";
  for (std::uint8_t b : input)
    d << ' ' << static_cast<int>(b);
  d << "; pairs";
  for (const EditPair& pair : list)
    d << " (" << pair.column << ", " << pair.count << ')';
  d << "; piece " << feed.piece << ", block " << feed.block << ", sink " << feed.sink << ", ring "
    << feed.ring << ", workers " << feed.workers << ", stretch " << feed.stretch;
  return d.str();
}

// tarvin's pass as a line pass, each worker holding a field in `memory`
// bytes of its own.
Bytes run_tarvin(const Bytes& input, const EditList& list, const test::Feed& feed,
                 std::size_t memory) {
  const EditPlan plan(list);
  std::vector<Bytes> held_memory(most_editors, Bytes(memory));
  return test::run_lines_on_memory(input, feed,
                                   [&](unsigned worker, ByteSource& in, ByteSink& out) {
                                     test::MemorySpill spill;
                                     FieldBuffer held(held_memory[worker], spill);
                                     tarvin_pass(in, out, plan, held);
                                   });
}

TEST(FastPassesAgreeWithTheModels, Tarvin) {
  Random random(11);
  for (int round = 0; round < rounds; ++round) {
    const Bytes input = random.input();
    const EditList list = random.edits();
    const Bytes expected = model::tarvin(input, list);
    const test::Feed feed = random.line_feed(expected.size());
    const Bytes fast = run_tarvin(input, list, feed, 1 + random.below(20));
    ASSERT_EQ(fast, expected) << describe(input, list, feed);
  }
}

// Lines of fields as a CSV has them: most quotes are of one kind and close
// on their line, the other kind inside them; now and then an apostrophe
// stands alone or a quote spans a line end, or a field is hundreds of bytes
// long.
Bytes csv_lines(Random& random) {
  static const char* const fields[] = {
      "Ng",           "\"Smith, Ann\"",  "'Lee, Bo'", "\"O\"\"Neil, Jo\"",
      "\"it's, ok\"", "'say \"hi\", x'", "O'Neil",    "",
      "\"a\r\nb\"",   "'x,\ny'",         "12.50",     "\"\""};
  static const char* const line_ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\x1a"};
  Bytes bytes;
  for (std::size_t lines = 1 + random.below(40); lines != 0; --lines) {
    for (std::size_t n = random.below(12); n != 0; --n) {
      const std::string field = random.below(16) == 0
                                    ? std::string(random.below(700), 'x') + fields[random.below(4)]
                                    : fields[random.below(std::size(fields))];
      bytes.insert(bytes.end(), field.begin(), field.end());
      if (n != 1)
        bytes.push_back(',');
    }
    const std::string end = line_ends[random.below(random.below(8) == 0 ? 6 : 5)];
    bytes.insert(bytes.end(), end.begin(), end.end());
  }
  return bytes;
}

// Single insertions at columns one after another, which the wider path
// writes a window at a time, and now and then a pair besides them that
// breaks the run or starts it in a field being dropped.
EditList single_insertions(Random& random) {
  EditList list;
  const auto from = static_cast<int>(random.below(4));
  const auto to = from + 1 + static_cast<int>(random.below(random.below(2) == 0 ? 8 : 40));
  for (int column = from; column <= to; ++column)
    list.add({static_cast<Number>(column), 1});
  for (std::size_t n = random.below(3); n != 0; --n)
    list.add({random.column(), static_cast<Number>(static_cast<int>(random.below(7)) - 3)});
  return list;
}

TEST(FastPassesAgreeWithTheModels, TarvinOnCsvLines) {
  Random random(15);
  for (int round = 0; round < rounds; ++round) {
    const Bytes input = csv_lines(random);
    const EditList list = random.below(4) == 0 ? single_insertions(random) : random.edits();
    const Bytes expected = model::tarvin(input, list);
    const test::Feed feed = random.window_feed(expected.size(), false, 4);
    const Bytes fast = run_tarvin(input, list, feed, 1 + random.below(200));
    ASSERT_EQ(fast, expected) << describe(input, list, feed);
  }
}

// One cut a line, or one stretch of fields dropped (with insertions in
// front of it or not), as most command lines have: the pass takes such
// lines a step each where it can, and falls back on the line by line pass
// for a line whose cut commas are not in its first 64 bytes, follow a
// quote of the other kind inside a quote, or are cut by the block's end.
// A comma or a field just before the end-of-file marker, and lines of
// over 64 bytes, come often.
TEST(FastPassesAgreeWithTheModels, TarvinWithOneCutALine) {
  Random random(16);
  for (int round = 0; round < rounds; ++round) {
    Bytes input = csv_lines(random);
    if (random.below(4) == 0) {
      const std::size_t at = random.below(input.size() + 1);
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), {',', 26});
    }
    const auto column = static_cast<Number>(1 + random.below(random.below(4) == 0 ? 12 : 4));
    EditList list;
    switch (random.below(3)) {
    case 0:
      list.add({column, static_cast<Number>(1 + random.below(3))});
      break;
    case 1:
      list.add({column, static_cast<Number>(-1 - static_cast<int>(random.below(4)))});
      break;
    default:
      list.add({column, static_cast<Number>(1 + random.below(2))});
      list.add({column, static_cast<Number>(-1 - static_cast<int>(random.below(3)))});
      break;
    }
    const Bytes expected = model::tarvin(input, list);
    const test::Feed feed = random.window_feed(expected.size(), true, 2);
    const Bytes fast = run_tarvin(input, list, feed, 1 + random.below(200));
    ASSERT_EQ(fast, expected) << describe(input, list, feed);
  }
}

TEST(FastPassesAgreeWithTheModels, Mosket) {
  Random random(12);
  for (int round = 0; round < rounds; ++round) {
    const Bytes input = random.input();
    const EditList list = random.edits();
    const Bytes expected = model::mosket(input, list);
    const test::Feed feed = random.line_feed(expected.size());
    const EditPlan plan(list);
    const Bytes fast = test::run_lines_on_memory(
        input, feed, [&](unsigned, ByteSource& in, ByteSink& out) { mosket_pass(in, out, plan); },
        JobStart::any_byte);
    ASSERT_EQ(fast, expected) << describe(input, list, feed);
  }
}

TEST(FastPassesAgreeWithTheModels, Prunel) {
  Random random(13);
  for (int round = 0; round < rounds; ++round) {
    const Bytes input = random.input();
    const Number first = random.column();
    const Number count = random.below(3) == 0
                             ? random.column()
                             : static_cast<Number>(static_cast<int>(random.below(9)) - 3);
    const test::Feed feed = random.line_feed();
    const Bytes fast = test::run_lines_on_memory(
        input, feed,
        [&](unsigned, ByteSource& in, ByteSink& out) { prunel_pass(in, out, first, count); },
        JobStart::any_byte);
    ASSERT_EQ(fast, model::prunel(input, first, count))
        << describe(input, test::edits({{first, count}}), feed);
  }
}

TEST(FastPassesAgreeWithTheModels, Wendar) {
  Random random(14);
  for (int round = 0; round < rounds; ++round) {
    const Bytes a = random.input();
    const Bytes b = random.input();
    const test::Feed feed = random.feed();
    const std::vector<Bytes> inputs{a, b};
    const std::array<test::Feed, 2> feeds{feed, random.feed()};
    const Bytes joined =
        test::run_inputs_on_memory(inputs, feeds, [](std::span<ByteSource> in, ByteSink& out) {
          wendar_pass(in[0], in[1], out);
        });
    ASSERT_EQ(joined, model::wendar(a, b))
        << describe(a, {}, feed) << " / B " << describe(b, {}, feed);
  }
}

// Many kilobytes of lines as text files have them, in blocks of kilobytes
// and through a sink of 4 KiB or more, as the programs are fed: mosket,
// prunel and wendar take most of them many lines at a time (walk_lines
// and join_lines), and the rest their own way. Lines of 0 to 150 bytes,
// and now and then one of hundreds; CR LF, LF or a lone CR, runs of line
// ends, and an end-of-file marker in one input in four.
Bytes text_lines(Random& random) {
  static const char* const line_ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\n\r\n"};
  Bytes bytes;
  const std::size_t ends = random.below(6);
  for (std::size_t lines = random.below(300); lines != 0; --lines) {
    const std::size_t length = random.below(40) == 0 ? random.below(900) : random.below(150);
    for (std::size_t i = 0; i < length; ++i)
      bytes.push_back(static_cast<std::uint8_t>(random.below(8) == 0 ? random.below(256)
                                                                     : 'a' + random.below(26)));
    // Mostly one kind of line end a file, as files have.
    const std::string end = line_ends[random.below(4) == 0 ? random.below(6) : ends];
    bytes.insert(bytes.end(), end.begin(), end.end());
  }
  if (random.below(4) == 0)
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random.below(bytes.size() + 1)), 26);
  return bytes;
}

test::Feed large_feed(Random& random, bool with_workers) {
  test::Feed feed{1 + random.below(9000), 4096 * (1 + random.below(3)) + random.below(300),
                  4096 + random.below(3) * 2048};
  if (random.below(2) == 0)
    feed.ring = 1 + random.below(4);
  if (with_workers && random.below(3) == 0) {
    feed.workers = static_cast<unsigned>(1 + random.below(4));
    feed.stretch = 300 + random.below(5000);
  }
  return feed;
}

TEST(FastPassesAgreeWithTheModels, ManyLinesAtOnce) {
  Random random(17);
  for (int round = 0; round < rounds / 8; ++round) {
    const Bytes input = text_lines(random);
    // Mostly plans that edit the first columns alone.
    EditList list;
    if (random.below(3) == 0) {
      list = random.edits();
    } else {
      for (std::size_t pairs = 1 + random.below(random.below(4) == 0 ? 50 : 4); pairs != 0; --pairs)
        list.add({static_cast<Number>(1 + random.below(random.below(4) == 0 ? 130 : 8)),
                  static_cast<Number>(static_cast<int>(random.below(9)) - 4)});
    }
    const EditPlan plan(list);
    test::Feed feed = large_feed(random, true);
    const Bytes edited = test::run_lines_on_memory(
        input, feed, [&](unsigned, ByteSource& in, ByteSink& out) { mosket_pass(in, out, plan); },
        JobStart::any_byte);
    ASSERT_EQ(edited, model::mosket(input, list)) << "mosket: " << describe(input, list, feed);

    const Number first =
        random.below(4) == 0 ? random.column() : static_cast<Number>(1 + random.below(12));
    const Number count =
        random.below(4) == 0 ? random.column() : static_cast<Number>(random.below(70));
    feed = large_feed(random, true);
    const Bytes columns = test::run_lines_on_memory(
        input, feed,
        [&](unsigned, ByteSource& in, ByteSink& out) { prunel_pass(in, out, first, count); },
        JobStart::any_byte);
    ASSERT_EQ(columns, model::prunel(input, first, count))
        << "prunel: " << describe(input, test::edits({{first, count}}), feed);

    const Bytes b = text_lines(random);
    const std::vector<Bytes> inputs{input, b};
    const std::array<test::Feed, 2> feeds{large_feed(random, false), large_feed(random, false)};
    const Bytes joined =
        test::run_inputs_on_memory(inputs, feeds, [](std::span<ByteSource> in, ByteSink& out) {
          wendar_pass(in[0], in[1], out);
        });
    ASSERT_EQ(joined, model::wendar(input, b))
        << "wendar: " << describe(input, {}, feeds[0]) << " / B " << describe(b, {}, feeds[1]);
  }
}

} // namespace
} // namespace linewright
