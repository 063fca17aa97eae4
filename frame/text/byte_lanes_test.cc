/*
 * Holds the mask, prefix XOR, copy and shuffle primitives of the faster paths to a simpler way of
 * getting the same bytes. Each path is a row of function pointers or a pair with a flag, and the
 * loops skip it where the flag is false, before any call runs its instructions. The random tests
 * first prove the portable result with a byte or bit loop and only then expect it of the paths, so
 * a failure tells which side is wrong. Copies are held to memcpy instead.
 */
#include "frame/text/byte_lanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// Every path of every primitive against the portable one, which is held to
// a plain byte-by-byte reference, on random blocks at every alignment. The
// bytes are weighted to those the masks look for, their neighbours and the
// bytes whose sign a compare could get wrong.

using lanes::ByteSet;
using lanes::Mask;

using Commas = ByteSet<','>;
using Quotes = ByteSet<'"', '\''>;
using Ends = ByteSet<'\r', '\n', 0x1a>;
using Extremes = ByteSet<0, 0x7f, 0x80, 0xff>;
using Masks = std::array<Mask, 4>;

// In the order of the sets handed to masks_of, so index 1 is Quotes and index 2 is Ends in a Masks
// array. The last entry needs its length given: it starts with a NUL, at which a view made from
// the bare literal would end, empty.
constexpr std::array<std::string_view, 4> set_bytes = {",", "\"'", "\r\n\x1a",
                                                       std::string_view("\0\x7f\x80\xff", 4)};
// Beside the bytes sought stand some that are one off: '+' is 0x2b before the comma's 0x2c, '#' is
// 0x23 after the double quote's 0x22, '&' is 0x26 before the apostrophe's 0x27. The length is
// given because of the NUL in the middle.
constexpr std::string_view weighted("\r\n\x1a,\"'\0\x7f\x80\xff+#\x0c&\x1b", 15);

struct Blocks {
  // The seed is fixed, so the round in a failure message leads to the same bytes on the next run.
  // Tests draw lengths and orders from this engine too, so one more draw changes the blocks after
  // it.
  std::mt19937 engine{29};
  // 64 bytes from each of 64 alignments.
  alignas(64) std::array<std::uint8_t, 128> bytes{};

  void fill() {
    // Rounds of sparse and of dense hits alike.
    const unsigned weight = engine() % 8;
    // A weight of 0 gives plain random bytes; 7 takes about seven bytes in eight from the weighted
    // ones.
    for (auto& b : bytes)
      b = engine() % 8 < weight ? static_cast<std::uint8_t>(weighted[engine() % weighted.size()])
                                : static_cast<std::uint8_t>(engine());
  }
};

// Bit i stands for p[i], the lowest bit for the first byte. The cast to char makes 0x80 and 0xff
// compare equal to the chars in the literals, whether char is signed or not.
Masks reference_masks(const std::uint8_t* p) {
  Masks masks{};
  for (std::size_t set = 0; set < masks.size(); ++set)
    for (unsigned i = 0; i < 64; ++i)
      if (set_bytes[set].find(static_cast<char>(p[i])) != std::string_view::npos)
        masks[set] |= Mask{1} << i;
  return masks;
}

// A path's masks, as the tests call them; `runs` false where this
// processor does not run the path.
struct MaskPath {
  const char* name;
  bool runs;
  Masks (*masks)(const std::uint8_t*);
  Mask (*quotes)(const std::uint8_t*);
  bool (*marker)(const std::uint8_t*);
  Mask (*prefix_xor)(Mask);
  std::array<Mask, 2> (*prefix_xor_outside)(Mask, Mask);
};

// The primitives are built into their callers, each caller for its path's
// instruction set.
Masks base_masks(const std::uint8_t* p) {
  return lanes::base::masks_of<Commas, Quotes, Ends, Extremes>(p);
}
Mask base_quotes(const std::uint8_t* p) { return lanes::base::mask_of<'"', '\''>(p); }
bool base_marker(const std::uint8_t* p) { return lanes::base::any_of<0x1a>(p); }
Mask base_prefix_xor(Mask bits) { return lanes::base::prefix_xor(bits); }
std::array<Mask, 2> base_prefix_xor_outside(Mask first, Mask second) {
  return lanes::base::prefix_xor_outside(first, second);
}
LINEWRIGHT_WIDE_TARGET Masks wide_masks(const std::uint8_t* p) {
  return lanes::wide::masks_of<Commas, Quotes, Ends, Extremes>(p);
}
LINEWRIGHT_WIDE_TARGET Mask wide_quotes(const std::uint8_t* p) {
  return lanes::wide::mask_of<'"', '\''>(p);
}
LINEWRIGHT_WIDE_TARGET bool wide_marker(const std::uint8_t* p) {
  return lanes::wide::any_of<0x1a>(p);
}
LINEWRIGHT_WIDE_TARGET Mask wide_prefix_xor(Mask bits) { return lanes::wide::prefix_xor(bits); }
LINEWRIGHT_WIDE_TARGET std::array<Mask, 2> wide_prefix_xor_outside(Mask first, Mask second) {
  return lanes::wide::prefix_xor_outside(first, second);
}

const MaskPath mask_paths[] = {
    {"base", true, base_masks, base_quotes, base_marker, base_prefix_xor, base_prefix_xor_outside},
    {"wide", lanes::wide_supported(), wide_masks, wide_quotes, wide_marker, wide_prefix_xor,
     wide_prefix_xor_outside},
};

TEST(ByteLanes, MasksOfEveryPathAreThePortableOnes) {
  Blocks blocks;
  for (int round = 0; round < 400; ++round) {
    blocks.fill();
    for (std::size_t offset = 0; offset < 64; ++offset) {
      const std::uint8_t* p = blocks.bytes.data() + offset;
      const Masks portable = lanes::portable::masks_of<Commas, Quotes, Ends, Extremes>(p);
      ASSERT_EQ(portable, reference_masks(p)) << "portable, round " << round << " at " << offset;
      // The extra parentheses keep the macro from splitting its arguments at the comma between the
      // template arguments.
      ASSERT_EQ((lanes::portable::mask_of<'"', '\''>(p)), portable[1]);
      const bool marker = std::find(p, p + 64, 0x1a) != p + 64;
      ASSERT_EQ(lanes::portable::any_of<0x1a>(p), marker) << "round " << round << " at " << offset;
      const std::size_t n = blocks.engine() % 65;
      // n runs from 0 to 64, both included. For n = 3 the bits kept are 0b111, for 0 there are
      // none; a shift by 64 would be undefined, so a full stretch takes all ones instead.
      ASSERT_EQ((lanes::mask_of_first<'\r', '\n', 0x1a>(p, n)),
                portable[2] & (n == 64 ? ~Mask{0} : (Mask{1} << n) - 1))
          << "first " << n << " bytes, round " << round << " at " << offset;
      for (const MaskPath& path : mask_paths) {
        if (!path.runs)
          continue;
        ASSERT_EQ(path.masks(p), portable) << path.name << ", round " << round << " at " << offset;
        ASSERT_EQ(path.quotes(p), portable[1]) << path.name << ", round " << round;
        ASSERT_EQ(path.marker(p), marker) << path.name << ", round " << round << " at " << offset;
      }
    }
  }
}

TEST(ByteLanes, PrefixXorOfEveryPathIsThePortableOne) {
  std::mt19937_64 engine(29);
  for (int round = 0; round < 20000; ++round) {
    // Sparse, dense and even bits.
    Mask bits = engine();
    // ANDing three draws leaves a bit set one time in eight, ORing them seven in eight; the third
    // kind of round keeps its single draw, one in two.
    if (round % 3 == 0)
      bits &= engine() & engine();
    else if (round % 3 == 1)
      bits |= engine() | engine();
    Mask reference = 0;
    // `odd` is the parity of bits 0 to i, so a run begins at the first set bit of a pair and ends
    // just before the second: 0b100100 gives 0b011100.
    for (unsigned i = 0, odd = 0; i < 64; ++i) {
      odd ^= static_cast<unsigned>(bits >> i & 1);
      reference |= Mask{odd} << i;
    }
    const Mask portable = lanes::portable::prefix_xor(bits);
    ASSERT_EQ(portable, reference) << std::hex << bits;
    // The second prefix XOR, of the bits of another mask outside the first.
    const Mask second = engine() & engine();
    // Bits of the second mask under the first's prefix XOR are dropped before their own parity is
    // taken. With a reference of 0b011100, a second mask of 0b1001000 loses bit 3 and keeps bit 6,
    // so its prefix XOR is set from bit 6 up.
    const std::array<Mask, 2> outside = {reference,
                                         lanes::portable::prefix_xor(second & ~reference)};
    ASSERT_EQ(lanes::portable::prefix_xor_outside(bits, second), outside);
    for (const MaskPath& path : mask_paths) {
      if (path.runs) {
        ASSERT_EQ(path.prefix_xor(bits), portable) << path.name << ", bits " << std::hex << bits;
        ASSERT_EQ(path.prefix_xor_outside(bits, second), outside)
            << path.name << ", bits " << std::hex << bits << " and " << second;
      }
    }
  }
}

// copy64 of every path moves the 64 bytes, from and to every alignment,
// and nothing around them.
using Copied = std::array<std::uint8_t, 192>;
void base_copy64(std::uint8_t* to, const std::uint8_t* from) { lanes::base::copy64(to, from); }
LINEWRIGHT_WIDE_TARGET void wide_copy64(std::uint8_t* to, const std::uint8_t* from) {
  lanes::wide::copy64(to, from);
}

TEST(ByteLanes, Copy64OfEveryPathMovesItsBytes) {
  const std::pair<bool, void (*)(std::uint8_t*, const std::uint8_t*)> paths[] = {
      {true, base_copy64}, {lanes::wide_supported(), wide_copy64}};
  Blocks blocks;
  for (int round = 0; round < 64; ++round) {
    blocks.fill();
    const std::size_t from = static_cast<std::size_t>(round);
    for (const auto& [runs, copy64] : paths) {
      if (!runs)
        continue;
      // The copy starts at index 32 to 95 of the 192, so at least 32 bytes lie free on either side
      // of it.
      for (std::size_t to = 0; to < 64; to += 7) {
        // Both arrays start as zeros and are compared whole, so a nonzero byte written outside the
        // 64 shows up as well as a wrong one inside.
        Copied out{};
        Copied expected{};
        std::memcpy(expected.data() + 64 + to - 32, blocks.bytes.data() + from, 64);
        copy64(out.data() + 64 + to - 32, blocks.bytes.data() + from);
        ASSERT_EQ(out, expected) << "from " << from << " to " << to;
      }
    }
  }
}

// shuffle(load16(p), order) | load8(q) stored, by one path.
using Shuffled = std::array<std::uint8_t, 16>;
struct ShufflePath {
  const char* name;
  bool runs;
  Shuffled (*shuffled)(const std::uint8_t* p, const std::uint8_t* order, const std::uint8_t* q);
};

Shuffled portable_shuffled(const std::uint8_t* p, const std::uint8_t* order,
                           const std::uint8_t* q) {
  namespace portable = lanes::portable;
  Shuffled out{};
  portable::store16(out.data(), portable::shuffle(portable::load16(p), portable::load16(order)) |
                                    portable::load8(q));
  return out;
}

LINEWRIGHT_SHUFFLING Shuffled shuffling_shuffled(const std::uint8_t* p, const std::uint8_t* order,
                                                 const std::uint8_t* q) {
  namespace by = lanes::shuffling;
  Shuffled out{};
  by::store16(out.data(), by::shuffle(by::load16(p), by::load16(order)) | by::load8(q));
  return out;
}

LINEWRIGHT_WIDE_TARGET Shuffled wide_shuffled(const std::uint8_t* p, const std::uint8_t* order,
                                              const std::uint8_t* q) {
  namespace by = lanes::wide;
  Shuffled out{};
  by::store16(out.data(), by::shuffle(by::load16(p), by::load16(order)) | by::load8(q));
  return out;
}

const ShufflePath shuffle_paths[] = {
    {"shuffling", lanes::shuffling_supported(), shuffling_shuffled},
    {"wide", lanes::wide_supported(), wide_shuffled},
};

TEST(ByteLanes, ShufflesOfEveryPathAreThePortableOnes) {
  Blocks blocks;
  for (int round = 0; round < 2000; ++round) {
    blocks.fill();
    // Orders of every kind of byte: bit 7 set, and bits 4 to 6 that the
    // index leaves out; some of them in order.
    std::array<std::uint8_t, 16> order{};
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = round % 4 == 0 ? static_cast<std::uint8_t>(i)
                                : static_cast<std::uint8_t>(blocks.engine());
    for (std::size_t offset = 0; offset < 16; ++offset) {
      const std::uint8_t* p = blocks.bytes.data() + offset;
      // q begins past the bytes that p reaches, so the two loads never overlap; the last byte read
      // is at index 64 + 15 + 7 = 86.
      const std::uint8_t* q = blocks.bytes.data() + 64 + offset;
      const Shuffled portable = portable_shuffled(p, order.data(), q);
      // An order byte of 0x53 picks p[3], as only its low four bits index; 0x93 has bit 7 set and
      // gives 0. The OR then adds q's bytes to the lower half alone.
      Shuffled reference{};
      for (std::size_t i = 0; i < 16; ++i)
        reference[i] = static_cast<std::uint8_t>(((order[i] & 0x80) != 0 ? 0 : p[order[i] & 15]) |
                                                 (i < 8 ? q[i] : 0));
      ASSERT_EQ(portable, reference) << "portable, round " << round << " at " << offset;
      for (const ShufflePath& path : shuffle_paths) {
        if (path.runs) {
          ASSERT_EQ(path.shuffled(p, order.data(), q), portable)
              << path.name << ", round " << round << " at " << offset;
        }
      }
    }
  }
}

// load8 reads only its 8 bytes (AddressSanitizer would see more) and
// leaves the 8 after them 0.
TEST(ByteLanes, Load8StopsAtItsEighthByte) {
  std::array<std::uint8_t, 8> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 16> order{};
  // Bit 7 in every order byte makes the shuffle all zeros, so what is stored is the result of
  // load8 alone.
  for (std::size_t i = 0; i < 16; ++i)
    order[i] = static_cast<std::uint8_t>(0x80);
  const std::array<std::uint8_t, 16> zeros{};
  Shuffled expected{};
  std::memcpy(expected.data(), eight.data(), 8);
  for (const ShufflePath& path : shuffle_paths) {
    if (path.runs) {
      EXPECT_EQ(path.shuffled(zeros.data(), order.data(), eight.data()), expected) << path.name;
    }
  }
  EXPECT_EQ(portable_shuffled(zeros.data(), order.data(), eight.data()), expected);
}

} // namespace
} // namespace linewright
