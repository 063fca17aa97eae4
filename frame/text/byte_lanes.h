#ifndef LINEWRIGHT_FRAME_TEXT_BYTE_LANES_H
#define LINEWRIGHT_FRAME_TEXT_BYTE_LANES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Many bytes at once: masks of 64 bytes, and shuffles of 16, for every
// pass of the suite. This is the one place that chooses an instruction
// set; the code that uses it names a path (base, shuffling or wide) and
// never an instruction set.
//
//   x86-64   base: SSE2. shuffling: SSSE3 and wide: AVX2, BMI1, BMI2,
//            POPCNT and carry-less multiplication, each built beside the
//            base and run where the processor has it.
//   x86      base: SSE2 where the build has it, else portable;
//            shuffling: SSSE3, run where the processor has it; wide:
//            portable.
//   others   every path portable: a byte at a time.
//
// LINEWRIGHT_PORTABLE_ONLY leaves LINEWRIGHT_WIDE undefined, so that a
// pass's tests run its path for every processor on a processor that has
// the wide one. It changes nothing else in this header: translation units
// built with and without it can be linked together.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LINEWRIGHT_LANES_SSSE3 1
#if defined(__SSE2__)
#define LINEWRIGHT_LANES_SSE2 1
#endif
#if defined(__x86_64__)
#define LINEWRIGHT_LANES_AVX2 1
#endif
#endif

/// On every primitive: a call costs more than the few instructions inside,
/// and a primitive of another instruction set than its caller's is not
/// inlined but fails to build.
#define LINEWRIGHT_LANE [[gnu::always_inline]] inline

/// Put on a function that uses lanes::shuffling, which then runs only where
/// lanes::shuffling_supported().
#if defined(LINEWRIGHT_LANES_SSSE3)
#define LINEWRIGHT_SHUFFLING [[gnu::target("ssse3")]]
#else
#define LINEWRIGHT_SHUFFLING
#endif

/// Put on a function that uses lanes::wide, which then runs only where
/// lanes::wide_supported().
#if defined(LINEWRIGHT_LANES_AVX2)
#define LINEWRIGHT_WIDE_TARGET [[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]]
#else
#define LINEWRIGHT_WIDE_TARGET
#endif

/// Defined, as LINEWRIGHT_WIDE_TARGET, only where lanes::wide is a path of
/// its own that a pass should build beside its base path.
#if defined(LINEWRIGHT_LANES_AVX2) && !defined(LINEWRIGHT_PORTABLE_ONLY)
#define LINEWRIGHT_WIDE LINEWRIGHT_WIDE_TARGET
#endif

namespace linewright::lanes {

/// 64 bytes as bits: bit i stands for byte i.
using Mask = std::uint64_t;

/// The byte values a mask looks for, one mask for each set:
/// ByteSet<'\r', '\n'>.
template <std::uint8_t... Bytes> struct ByteSet {
  static constexpr bool contains(std::uint8_t byte) { return ((byte == Bytes) || ...); }
};

/// The mask of the first `n` bytes at `p` (n at most 64) that are one of
/// `Bytes`; the bits from n on are 0. Reads only those n bytes.
template <std::uint8_t... Bytes>
LINEWRIGHT_LANE constexpr Mask mask_of_first(const std::uint8_t* p, std::size_t n) {
  Mask mask = 0;
  for (std::size_t i = 0; i < n; ++i)
    mask |= static_cast<Mask>(ByteSet<Bytes...>::contains(p[i])) << i;
  return mask;
}

/// The paths: base and wide have the masks (masks_of, mask_of, any_of,
/// prefix_xor) and copy64, shuffling and wide the 16 bytes at a time (Bytes16, load16,
/// load8, store16, shuffle, |), portable has all of them, and each
/// primitive keeps the contract written here in portable, the reference.
/// frame/text/byte_lanes_test.cc holds each path to the portable one.
namespace portable {

/// For each of the ByteSets `Sets`, the mask of the 64 bytes at `p` (which
/// need not be aligned) that are in it; all of them from one load of the
/// bytes where there are registers for it.
template <typename... Sets>
LINEWRIGHT_LANE constexpr std::array<Mask, sizeof...(Sets)> masks_of(const std::uint8_t* p) {
  std::array<Mask, sizeof...(Sets)> masks{};
  for (unsigned i = 0; i < 64; ++i) {
    const std::uint8_t byte = p[i];
    std::size_t set = 0;
    ((masks[set++] |= static_cast<Mask>(Sets::contains(byte)) << i), ...);
  }
  return masks;
}

/// The mask of the 64 bytes at `p` that are one of `Bytes`.
template <std::uint8_t... Bytes> LINEWRIGHT_LANE constexpr Mask mask_of(const std::uint8_t* p) {
  return masks_of<ByteSet<Bytes...>>(p)[0];
}

/// Whether any of the 64 bytes at `p` is one of `Bytes`: mask_of() != 0,
/// with fewer steps where the bytes are compared many at once.
template <std::uint8_t... Bytes> LINEWRIGHT_LANE constexpr bool any_of(const std::uint8_t* p) {
  return mask_of<Bytes...>(p) != 0;
}

/// Each bit set when an odd number of the bits of `bits` up to and
/// including it are.
LINEWRIGHT_LANE constexpr Mask prefix_xor(Mask bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

/// The prefix XOR of `first`, and that of the bits of `second` where the
/// first is 0: a second prefix XOR that waits on the first, for paths that
/// keep the wait short.
LINEWRIGHT_LANE constexpr std::array<Mask, 2> prefix_xor_outside(Mask first, Mask second) {
  const Mask by_first = prefix_xor(first);
  return {by_first, prefix_xor(second & ~by_first)};
}

/// Copies the 64 bytes at `from` to `to`; either may be unaligned, and they
/// must not overlap.
LINEWRIGHT_LANE void copy64(std::uint8_t* to, const std::uint8_t* from) {
  std::memcpy(to, from, 64);
}

/// 16 bytes, in a register where there is one.
struct Bytes16 {
  std::array<std::uint8_t, 16> bytes{};
};

/// The 16 bytes at `p`, which need not be aligned.
LINEWRIGHT_LANE constexpr Bytes16 load16(const std::uint8_t* p) {
  Bytes16 v;
  for (std::size_t i = 0; i < 16; ++i)
    v.bytes[i] = p[i];
  return v;
}

/// The 8 bytes at `p` and 8 zeros after them; reads only those 8.
LINEWRIGHT_LANE constexpr Bytes16 load8(const std::uint8_t* p) {
  Bytes16 v;
  for (std::size_t i = 0; i < 8; ++i)
    v.bytes[i] = p[i];
  return v;
}

/// Writes the 16 bytes of `v` at `p`, which need not be aligned.
LINEWRIGHT_LANE constexpr void store16(std::uint8_t* p, const Bytes16& v) {
  for (std::size_t i = 0; i < 16; ++i)
    p[i] = v.bytes[i];
}

/// Byte i is 0 where bit 7 of byte i of `order` is set, else the byte of
/// `v` that the low 4 bits of byte i of `order` number.
LINEWRIGHT_LANE constexpr Bytes16 shuffle(const Bytes16& v, const Bytes16& order) {
  Bytes16 out;
  for (std::size_t i = 0; i < 16; ++i)
    out.bytes[i] = (order.bytes[i] & 0x80) != 0 ? 0 : v.bytes[order.bytes[i] & 15];
  return out;
}

/// The bytes of `a` and `b`, or-ed.
LINEWRIGHT_LANE constexpr Bytes16 operator|(const Bytes16& a, const Bytes16& b) {
  Bytes16 out;
  for (std::size_t i = 0; i < 16; ++i)
    out.bytes[i] = static_cast<std::uint8_t>(a.bytes[i] | b.bytes[i]);
  return out;
}

} // namespace portable

#if defined(LINEWRIGHT_LANES_SSE2)
/// The masks, 16 bytes compared at once.
namespace sse2 {

namespace detail {
template <std::uint8_t... Bytes>
LINEWRIGHT_LANE __m128i hits(__m128i v, ByteSet<Bytes...> /*set*/) {
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
  return hits;
}
LINEWRIGHT_LANE Mask mask16(__m128i hits) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}
LINEWRIGHT_LANE __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// The mask of one set, 16 bytes at a time.
template <typename Set> LINEWRIGHT_LANE Mask mask_in(const std::uint8_t* p) {
  return mask16(hits(load(p), Set{})) | mask16(hits(load(p + 16), Set{})) << 16 |
         mask16(hits(load(p + 32), Set{})) << 32 | mask16(hits(load(p + 48), Set{})) << 48;
}
} // namespace detail

template <typename... Sets>
LINEWRIGHT_LANE std::array<Mask, sizeof...(Sets)> masks_of(const std::uint8_t* p) {
  return {detail::mask_in<Sets>(p)...};
}

template <std::uint8_t... Bytes> LINEWRIGHT_LANE Mask mask_of(const std::uint8_t* p) {
  return detail::mask_in<ByteSet<Bytes...>>(p);
}

template <std::uint8_t... Bytes> LINEWRIGHT_LANE bool any_of(const std::uint8_t* p) {
  using detail::hits;
  using detail::load;
  const ByteSet<Bytes...> set;
  const __m128i all = _mm_or_si128(_mm_or_si128(hits(load(p), set), hits(load(p + 16), set)),
                                   _mm_or_si128(hits(load(p + 32), set), hits(load(p + 48), set)));
  return _mm_movemask_epi8(all) != 0;
}

using portable::copy64;
using portable::prefix_xor;
using portable::prefix_xor_outside;

} // namespace sse2
#endif

#if defined(LINEWRIGHT_LANES_SSSE3)
/// The 16 bytes at a time, under LINEWRIGHT_SHUFFLING.
namespace ssse3 {

struct Bytes16 {
  __m128i v;
};

LINEWRIGHT_SHUFFLING LINEWRIGHT_LANE Bytes16 load16(const std::uint8_t* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}

LINEWRIGHT_SHUFFLING LINEWRIGHT_LANE Bytes16 load8(const std::uint8_t* p) {
  return {_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))};
}

LINEWRIGHT_SHUFFLING LINEWRIGHT_LANE void store16(std::uint8_t* p, Bytes16 v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.v);
}

LINEWRIGHT_SHUFFLING LINEWRIGHT_LANE Bytes16 shuffle(Bytes16 v, Bytes16 order) {
  return {_mm_shuffle_epi8(v.v, order.v)};
}

LINEWRIGHT_SHUFFLING LINEWRIGHT_LANE Bytes16 operator|(Bytes16 a, Bytes16 b) {
  return {_mm_or_si128(a.v, b.v)};
}

} // namespace ssse3
#endif

#if defined(LINEWRIGHT_LANES_AVX2)
/// The masks, 32 bytes compared at once, and the 16 bytes at a time, under
/// LINEWRIGHT_WIDE_TARGET.
namespace avx2 {

namespace detail {
template <std::uint8_t... Bytes>
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE __m256i hits(__m256i v, ByteSet<Bytes...> /*set*/) {
  __m256i hits = _mm256_setzero_si256();
  ((hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(Bytes))))),
   ...);
  return hits;
}
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE Mask mask32(__m256i hits) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE __m256i load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
} // namespace detail

template <typename... Sets>
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE std::array<Mask, sizeof...(Sets)>
masks_of(const std::uint8_t* p) {
  using detail::hits;
  using detail::mask32;
  const __m256i low = detail::load(p);
  const __m256i high = detail::load(p + 32);
  return {(mask32(hits(low, Sets{})) | mask32(hits(high, Sets{})) << 32)...};
}

template <std::uint8_t... Bytes>
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE Mask mask_of(const std::uint8_t* p) {
  return masks_of<ByteSet<Bytes...>>(p)[0];
}

template <std::uint8_t... Bytes>
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE bool any_of(const std::uint8_t* p) {
  const ByteSet<Bytes...> set;
  const __m256i all =
      _mm256_or_si256(detail::hits(detail::load(p), set), detail::hits(detail::load(p + 32), set));
  return _mm256_movemask_epi8(all) != 0;
}

/// Two moves of 32 bytes, where a copy of 64 the compilers make moves 16
/// at a time.
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE void copy64(std::uint8_t* to, const std::uint8_t* from) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), detail::load(from));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), detail::load(from + 32));
}

/// One carry-less multiplication by all ones.
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE Mask prefix_xor(Mask bits) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<Mask>(_mm_cvtsi128_si64(product));
}

/// Both carry-less multiplications and the mask between them in one
/// register: the second waits on the first, not on moves to and from the
/// general registers as well.
LINEWRIGHT_WIDE_TARGET LINEWRIGHT_LANE std::array<Mask, 2> prefix_xor_outside(Mask first,
                                                                              Mask second) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i by_first =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(first)), ones, 0);
  const __m128i outside =
      _mm_andnot_si128(by_first, _mm_cvtsi64_si128(static_cast<long long>(second)));
  const __m128i by_second = _mm_clmulepi64_si128(outside, ones, 0);
  return {static_cast<Mask>(_mm_cvtsi128_si64(by_first)),
          static_cast<Mask>(_mm_cvtsi128_si64(by_second))};
}

// The 16-byte shuffles of SSSE3, which the wide instruction set holds.
using ssse3::Bytes16;
using ssse3::load16;
using ssse3::load8;
using ssse3::shuffle;
using ssse3::store16;
using ssse3::operator|;

} // namespace avx2
#endif

// The choice.
#if defined(LINEWRIGHT_LANES_SSE2)
/// What every processor the build runs on has.
namespace base = sse2;
#else
namespace base = portable;
#endif

#if defined(LINEWRIGHT_LANES_SSSE3)
/// The 16-byte shuffles, in code under LINEWRIGHT_SHUFFLING.
namespace shuffling = ssse3;
#else
namespace shuffling = portable;
#endif

#if defined(LINEWRIGHT_LANES_AVX2)
/// The widest masks, in code under LINEWRIGHT_WIDE_TARGET.
namespace wide = avx2;
#else
namespace wide = portable;
#endif

/// Whether this processor runs code under LINEWRIGHT_SHUFFLING.
inline bool shuffling_supported() {
#if defined(LINEWRIGHT_LANES_SSSE3)
  return __builtin_cpu_supports("ssse3") != 0;
#else
  return false;
#endif
}

/// Whether this processor runs code under LINEWRIGHT_WIDE_TARGET.
inline bool wide_supported() {
#if defined(LINEWRIGHT_LANES_AVX2)
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
         __builtin_cpu_supports("pclmul") != 0;
#else
  return false;
#endif
}

/// The paths that have masks, as types: a pass written once for both, a
/// template of the path, is run on one by on_widest_path(). ShufflingPath
/// is the base path's masks with the 16-byte shuffles beside them, for a
/// pass that runs only where shuffling_supported().
struct BasePath {};
struct ShufflingPath {};
struct WidePath {};

/// `run(path)` in a function of its own built for `path`, into which `run`
/// is inlined with all that it calls, wherever the compiler would have
/// left a call (gnu::flatten), so that the path's primitives are built for
/// it: the pass's entry, and a call that a pass on that path keeps out of
/// its loops.
template <typename Run> [[gnu::noinline, gnu::flatten]] auto on_path(BasePath path, Run&& run) {
  return run(path);
}
template <typename Run>
[[gnu::noinline, gnu::flatten]] LINEWRIGHT_WIDE_TARGET auto on_path(WidePath path, Run&& run) {
  return run(path);
}

/// Calls `run` with WidePath where the build has the wide path beside the
/// base one (LINEWRIGHT_WIDE) and the processor runs it, which it asks
/// once; with BasePath elsewhere.
template <typename Run> auto on_widest_path(Run&& run) {
#if defined(LINEWRIGHT_WIDE)
  static const bool wide = wide_supported();
  if (wide)
    return on_path(WidePath{}, run);
#endif
  return on_path(BasePath{}, run);
}

/// The same for a pass named as a type, `Pass<Path>::run(args...)`, with
/// a run() that is [[gnu::always_inline]]: it is taken into the function
/// built for the path before anything it calls, so that the templates it
/// calls, which reach the path's primitives through a type of their own
/// (BaseLanes and WideLanes, frame/text/byte_scanner.h), are built for the
/// path too. Through a lambda, or with the path as an argument, GCC 12 left
/// such primitives as calls in the loops (bench/FIGURES.md).
template <typename Path> struct PathEntry;
template <> struct PathEntry<BasePath> {
  template <template <typename> class Pass, typename... Args>
  [[gnu::noinline, gnu::flatten]] static auto run(Args... args) {
    return Pass<BasePath>::run(args...);
  }
};
template <> struct PathEntry<ShufflingPath> {
  template <template <typename> class Pass, typename... Args>
  [[gnu::noinline, gnu::flatten]] LINEWRIGHT_SHUFFLING static auto run(Args... args) {
    return Pass<ShufflingPath>::run(args...);
  }
};
template <> struct PathEntry<WidePath> {
  template <template <typename> class Pass, typename... Args>
  [[gnu::noinline, gnu::flatten]] LINEWRIGHT_WIDE_TARGET static auto run(Args... args) {
    return Pass<WidePath>::run(args...);
  }
};

/// Runs `Pass` on WidePath where on_widest_path(run) would, and on
/// `Fallback` (BasePath, or ShufflingPath for a pass that runs only where
/// shuffling_supported()) elsewhere.
template <template <typename> class Pass, typename Fallback = BasePath, typename... Args>
auto on_widest_path(Args... args) {
#if defined(LINEWRIGHT_WIDE)
  static const bool wide = wide_supported();
  if (wide)
    return PathEntry<WidePath>::template run<Pass>(args...);
#endif
  return PathEntry<Fallback>::template run<Pass>(args...);
}

} // namespace linewright::lanes

#endif
