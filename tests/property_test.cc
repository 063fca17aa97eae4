// The fast passes against the plain one-byte-at-a-time models, on many
// random inputs, edit lists and ways of feeding them.

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "edit_plan.h"
#include "model_passes.h"
#include "mosket_pass.h"
#include "prunel_pass.h"
#include "tarvin_pass.h"
#include "test_support.h"
#include "wendar_pass.h"

namespace linewright {
namespace {

using testing::Bytes;
using testing::Feed;
using testing::MemoryInput;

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

  Number column() {
    switch (below(8)) {
    case 0:
      return static_cast<Number>(static_cast<int>(below(65536)) - 32768);
    case 1:
      return static_cast<Number>(32767 - static_cast<int>(below(4)));
    default:
      return static_cast<Number>(static_cast<int>(below(14)) - 3);
    }
  }

  EditList edits() {
    EditList list;
    const std::size_t size = 1 + below(5);
    for (std::size_t i = 0; i < size; ++i)
      list.add({column(),
                below(6) == 0 ? column() : static_cast<Number>(static_cast<int>(below(9)) - 4)});
    return list;
  }

  Feed feed() { return {1 + below(90), 1 + below(140), 1 + below(60)}; }

private:
  std::mt19937 engine_;
};

template <typename Pass> Bytes run(const Bytes& input, Feed feed, Pass pass) {
  return testing::run_on_memory(input, feed, pass);
}

std::string describe(const Bytes& input, const EditList& list, Feed feed) {
  std::ostringstream d;
  d << "input";
  for (std::uint8_t b : input)
    d << ' ' << static_cast<int>(b);
  d << "; pairs";
  for (const EditPair& pair : list)
    d << " (" << pair.column << ", " << pair.count << ')';
  d << "; piece " << feed.piece << ", block " << feed.block << ", sink " << feed.sink;
  return d.str();
}

TEST(FastPassesAgreeWithTheModels, Tarvin) {
  Random random(11);
  for (int round = 0; round < rounds; ++round) {
    const Bytes input = random.input();
    const EditList list = random.edits();
    const Feed feed = random.feed();
    std::vector<std::uint8_t> memory(1 + random.below(20));
    const Bytes fast = run(input, feed, [&](ByteSource& in, ByteSink& out) {
      MemorySpill spill;
      FieldBuffer held(memory, spill);
      tarvin_pass(in, out, EditPlan(list), held);
    });
    ASSERT_EQ(fast, model::tarvin(input, list)) << describe(input, list, feed);
  }
}

TEST(FastPassesAgreeWithTheModels, Mosket) {
  Random random(12);
  for (int round = 0; round < rounds; ++round) {
    const Bytes input = random.input();
    const EditList list = random.edits();
    const Feed feed = random.feed();
    const Bytes fast = run(
        input, feed, [&](ByteSource& in, ByteSink& out) { mosket_pass(in, out, EditPlan(list)); });
    ASSERT_EQ(fast, model::mosket(input, list)) << describe(input, list, feed);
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
    const Feed feed = random.feed();
    const Bytes fast = run(
        input, feed, [&](ByteSource& in, ByteSink& out) { prunel_pass(in, out, first, count); });
    ASSERT_EQ(fast, model::prunel(input, first, count))
        << describe(input, testing::edits({{first, count}}), feed);
  }
}

TEST(FastPassesAgreeWithTheModels, Wendar) {
  Random random(14);
  for (int round = 0; round < rounds; ++round) {
    const Bytes a = random.input();
    const Bytes b = random.input();
    const Feed feed = random.feed();
    MemoryInput in_a(a, feed);
    MemoryInput in_b(b, random.feed());
    MemoryResult result(feed);
    wendar_pass(in_a.source(), in_b.source(), result.sink());
    ASSERT_EQ(result.bytes(), model::wendar(a, b))
        << describe(a, {}, feed) << " / B " << describe(b, {}, feed);
  }
}

} // namespace
} // namespace linewright
