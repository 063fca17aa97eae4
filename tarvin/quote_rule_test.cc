#include "tarvin/quote_rule.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/text/byte_lanes.h"
#include "tarvin/field_window.h"
#include "tarvin/wide_bits.h"

// Each fast form of the quote rule against quoted_by_rule(), the rule read
// a byte at a time, on random windows: a stretch of bytes weighted toward
// the ones the rule looks at, starting anywhere in its first window and
// going on for up to a few windows, the quote open at its start carried in
// and the one open at each window's end carried on, as the pass does.

namespace linewright {
namespace {

constexpr std::size_t width = FieldWindow::width;
constexpr int trials = 20000;

using Window = std::array<std::uint8_t, width>;

/// The masks of a window, worked out a byte at a time.
struct Masks {
  std::uint64_t double_quotes = 0;
  std::uint64_t apostrophes = 0;
  std::uint64_t ends = 0;
};

Masks masks_of(const Window& bytes) {
  Masks masks;
  for (unsigned i = 0; i < width; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    masks.double_quotes |= bytes[i] == double_quote ? bit : 0;
    masks.apostrophes |= bytes[i] == apostrophe ? bit : 0;
    masks.ends |= is_line_end(bytes[i]) || bytes[i] == end_of_file_marker ? bit : 0;
  }
  return masks;
}

/// Random bytes: each stretch draws its own weights for the quotes, commas,
/// CR, LF, the marker and any other byte, so that some stretches are thick
/// with quotes of both kinds, some with line ends, some nearly plain.
class RandomBytes {
public:
  explicit RandomBytes(std::uint32_t seed) : engine_(seed) {}

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }

  void draw_weights(bool with_ends) {
    static constexpr std::array<unsigned, 6> choices = {0, 1, 2, 4, 8, 16};
    for (unsigned& weight : weights_)
      weight = choices[below(choices.size())];
    weights_[any] += 1; // never all 0
    if (!with_ends)
      weights_[cr] = weights_[lf] = weights_[marker] = 0;
  }

  std::uint8_t byte() {
    unsigned total = 0;
    for (const unsigned weight : weights_)
      total += weight;
    auto pick = static_cast<unsigned>(below(total));
    std::size_t kind = 0;
    while (pick >= weights_[kind])
      pick -= weights_[kind++];
    switch (kind) {
    case quote:
      return double_quote;
    case apos:
      return apostrophe;
    case comma_byte:
      return comma;
    case cr:
      return carriage_return;
    case lf:
      return line_feed;
    case marker:
      return end_of_file_marker;
    default: {
      // Any byte but a line end or marker where there may be none.
      const auto other = static_cast<std::uint8_t>(below(256));
      const bool end = is_line_end(other) || other == end_of_file_marker;
      return end && weights_[cr] + weights_[lf] + weights_[marker] == 0 ? 'x' : other;
    }
    }
  }

  std::uint8_t quote_or_none() {
    const std::size_t pick = below(3);
    return pick == 0 ? 0 : pick == 1 ? double_quote : apostrophe;
  }

private:
  enum Kind : std::size_t { quote, apos, comma_byte, cr, lf, marker, any, kinds };
  std::mt19937 engine_;
  std::array<unsigned, kinds> weights_{};
};

/// The most times that the kind of quote which rules changes in one line of
/// the window, from `from` on with `open` carried in: the forms that work a
/// change out by masks take a round, or fall back, for more than one.
unsigned most_changes(const Window& bytes, unsigned from, std::uint8_t open) {
  unsigned most = 0;
  unsigned changes = 0;
  std::uint8_t ruling = open;
  for (unsigned i = from; i < width; ++i) {
    const std::uint8_t byte = bytes[i];
    if (is_line_end(byte) || byte == end_of_file_marker) {
      open = ruling = 0;
      changes = 0;
    } else if (open == 0 && (byte == double_quote || byte == apostrophe)) {
      changes += ruling != 0 && ruling != byte ? 1 : 0;
      open = ruling = byte;
    } else if (byte == open) {
      open = 0;
    }
    most = changes > most ? changes : most;
  }
  return most;
}

/// A form over whole windows: `from` is where the stretch starts in the
/// first window (the bytes before it do not count), 0 in the others.
using WindowForm =
    std::function<std::uint64_t(const Masks& masks, unsigned from, std::uint8_t& open)>;

/// Holds `form` to the rule on random stretches of up to four windows, with
/// line ends or (for a form that takes one line) none; returns how many
/// windows had a line in which the ruling kind changed twice or more.
int expect_follows_rule(const WindowForm& form, bool with_ends, std::uint32_t seed) {
  RandomBytes random(seed);
  int changing_twice = 0;
  for (int trial = 0; trial < trials && !testing::Test::HasFailure(); ++trial) {
    random.draw_weights(with_ends);
    const auto from = static_cast<unsigned>(random.below(width));
    const std::size_t size = 1 + random.below(4 * width);
    // A stretch that starts inside a window starts with no quote open where
    // the bytes before it hold line ends, as they may.
    const std::uint8_t open_in = from != 0 && with_ends ? 0 : random.quote_or_none();
    std::vector<Window> windows((from + size + width - 1) / width, Window{});
    for (std::size_t i = 0; i < from; ++i) {
      const std::uint8_t byte = random.byte();
      windows[0][i] = byte == double_quote || byte == apostrophe ? 'x' : byte;
    }
    for (std::size_t i = 0; i < size; ++i)
      windows[(from + i) / width][(from + i) % width] = random.byte();
    std::uint8_t expected_open = open_in;
    std::uint8_t open = open_in;
    for (std::size_t k = 0; k < windows.size(); ++k) {
      const unsigned start = k == 0 ? from : 0;
      changing_twice += most_changes(windows[k], start, expected_open) >= 2 ? 1 : 0;
      // The bytes before the start, which do not count, are left out.
      const std::uint64_t expected =
          quoted_by_rule(windows[k].data() + start, width - start, expected_open) << start;
      const std::uint64_t inside = form(masks_of(windows[k]), start, open);
      if (inside != expected || open != expected_open) {
        ADD_FAILURE() << "trial " << trial << ", window " << k << " of " << windows.size()
                      << ", from " << from << ", open at the start " << int{open_in};
        EXPECT_EQ(inside, expected);
        EXPECT_EQ(int{open}, int{expected_open});
        return changing_twice;
      }
    }
  }
  return changing_twice;
}

TEST(QuoteRule, ByRuleReadsTheRule) {
  // The rule's own cases, the form the others are held to.
  const struct {
    const char* bytes;
    std::uint8_t open_in;
    const char* inside; // 1 where a byte stands inside quotes
    std::uint8_t open_out;
  } cases[] = {
      {"a,b", 0, "000", 0},
      {"\"x,y\",z", 0, "1111000", 0},
      {"O'Brien,Pat", 0, "01111111111", '\''},
      {"'a''b,c',d", 0, "1101111000", 0},
      {"ab'c,d',e", 0, "001111000", 0},
      {"'a\"b'\"c", 0, "11110111", '"'},
      {"x,y\r\n'z", '"', "1110011", '\''},
      {"a'b\x1a'c", 0, "011011", '\''},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::uint8_t open = c.open_in;
    const std::size_t size = std::char_traits<char>::length(c.bytes);
    const std::uint64_t inside =
        quoted_by_rule(reinterpret_cast<const std::uint8_t*>(c.bytes), size, open);
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < size; ++i)
      expected |= c.inside[i] == '1' ? std::uint64_t{1} << i : 0;
    EXPECT_EQ(inside, expected);
    EXPECT_EQ(int{open}, int{c.open_out});
  }
}

TEST(QuoteRule, QuotedFromFollowsTheRule) {
  // One line's stretch from any bit on, going on into the next windows.
  const int changing_twice = expect_follows_rule(
      [](const Masks& masks, unsigned from, std::uint8_t& open) {
        return quoted_from(masks.double_quotes, masks.apostrophes, from, open);
      },
      false, 1);
  EXPECT_GT(changing_twice, trials / 10);
}

TEST(QuoteRule, QuotedLineByLineFollowsTheRule) {
  expect_follows_rule(
      [](const Masks& masks, unsigned from, std::uint8_t& open) {
        const std::uint64_t counted = ~std::uint64_t{0} << from;
        return quoted_line_by_line(masks.ends, masks.double_quotes & counted,
                                   masks.apostrophes & counted, open);
      },
      true, 2);
}

TEST(QuoteRule, QuotedBytesFollowsTheRule) {
  // Windows of several lines, as the field pass takes them; where a line's
  // ruling kind changes twice, quoted_bytes() falls back.
  const int changing_twice = expect_follows_rule(
      [](const Masks& masks, unsigned from, std::uint8_t& open) {
        const std::uint64_t counted = ~std::uint64_t{0} << from;
        return quoted_bytes<BaseBits>(masks.ends, masks.double_quotes & counted,
                                      masks.apostrophes & counted, open);
      },
      true, 3);
  EXPECT_GT(changing_twice, trials / 20);
}

/// The quote rule's forms for one line's part of a window, from its start:
/// one of them, the other left empty.
struct LineForms {
  std::function<std::uint64_t(bool carried, std::uint64_t d, std::uint64_t a, std::uint8_t& open)>
      in_line;
  std::function<FirstWindowQuotes(std::uint64_t d, std::uint64_t a)> first_window;
};

/// Holds the line forms to the rule on random lines of up to four windows
/// and a bit, each ended in its last window by a line end or marker after
/// which anything may follow: the line's first window from bit 0, with a
/// quote carried in or none, the next ones with the quote carried on. The
/// masks given hold the line's part of each window alone, as the line pass
/// gives them. quotes_in_turn() and doubles_first() are held to the rule in
/// the line's first window where nothing is carried in: right up to their
/// first wrong bit, and wrong there.
void expect_lines_follow_rule(const LineForms& forms, std::uint32_t seed) {
  RandomBytes random(seed);
  int changing_twice = 0;
  int wrong_first = 0;
  for (int trial = 0; trial < trials && !testing::Test::HasFailure(); ++trial) {
    random.draw_weights(false);
    const std::size_t size = random.below(4 * width + 1);
    const std::uint8_t open_in = random.below(2) == 0 ? 0 : random.quote_or_none();
    // Carried with no quote open: a window after the line's first, or a
    // block that starts in the middle of a line.
    const bool carried_first = open_in != 0 || random.below(4) == 0;
    std::vector<Window> windows(size / width + 1, Window{});
    for (std::size_t i = 0; i < size; ++i)
      windows[i / width][i % width] = random.byte();
    random.draw_weights(true);
    const std::size_t end = size % width;
    windows.back()[end] = random.below(3) == 0 ? end_of_file_marker : carriage_return;
    for (std::size_t i = end + 1; i < width; ++i)
      windows.back()[i] = random.byte();
    std::uint8_t expected_open = open_in;
    std::uint8_t open = open_in;
    for (std::size_t k = 0; k < windows.size(); ++k) {
      const Masks masks = masks_of(windows[k]);
      const std::uint64_t line = (masks.ends & (0 - masks.ends)) - 1;
      const std::uint64_t d = masks.double_quotes & line;
      const std::uint64_t a = masks.apostrophes & line;
      const bool first_uncarried = k == 0 && !carried_first;
      changing_twice += most_changes(windows[k], 0, expected_open) >= 2 ? 1 : 0;
      const std::uint64_t expected = quoted_by_rule(
          windows[k].data(), static_cast<std::size_t>(std::popcount(line)), expected_open);
      if (forms.first_window && first_uncarried) {
        const FirstWindowQuotes quotes = forms.first_window(d, a);
        const std::uint64_t wrong = (quotes.inside ^ expected) & line;
        wrong_first += quotes.wrong != 0 ? 1 : 0;
        if ((quotes.wrong & (0 - quotes.wrong)) != (wrong & (0 - wrong)) ||
            (quotes.wrong == 0 && quotes.open != expected_open)) {
          ADD_FAILURE() << "a first window's quick reading, trial " << trial;
          EXPECT_EQ(quotes.inside & line, expected);
          EXPECT_EQ(quotes.wrong & (0 - quotes.wrong), wrong & (0 - wrong));
          EXPECT_EQ(int{quotes.open}, int{expected_open});
          return;
        }
      }
      if (!forms.in_line)
        continue;
      const std::uint64_t inside = forms.in_line(!first_uncarried, d, a, open) & line;
      if (inside != expected || open != expected_open) {
        ADD_FAILURE() << "quoted_in_line(), trial " << trial << ", window " << k << " of "
                      << windows.size() << (first_uncarried ? ", not carried" : ", carried")
                      << ", open at the start " << int{open_in};
        EXPECT_EQ(inside, expected);
        EXPECT_EQ(int{open}, int{expected_open});
        return;
      }
    }
  }
  EXPECT_GT(changing_twice, trials / 20);
  if (forms.first_window) {
    EXPECT_GT(wrong_first, trials / 20);
  }
}

TEST(QuoteRule, QuotedInLineFollowsTheRule) {
  expect_lines_follow_rule({[](bool carried, std::uint64_t d, std::uint64_t a, std::uint8_t& open) {
                              return carried ? quoted_in_line<BaseBits, true>(d, a, open)
                                             : quoted_in_line<BaseBits, false>(d, a, open);
                            },
                            {}},
                           4);
}

TEST(QuoteRule, QuotesInTurnFollowTheRule) {
  expect_lines_follow_rule(
      {{}, [](std::uint64_t d, std::uint64_t a) { return quotes_in_turn<BaseBits>(d, a); }}, 5);
}

TEST(QuoteRule, DoublesFirstFollowTheRule) {
  expect_lines_follow_rule(
      {{}, [](std::uint64_t d, std::uint64_t a) { return doubles_first<BaseBits>(d, a); }}, 8);
}

#if defined(LINEWRIGHT_WIDE)
LINEWRIGHT_WIDE std::uint64_t wide_in_line(bool carried, std::uint64_t d, std::uint64_t a,
                                           std::uint8_t& open) {
  return carried ? quoted_in_line<WideBits, true>(d, a, open)
                 : quoted_in_line<WideBits, false>(d, a, open);
}

LINEWRIGHT_WIDE FirstWindowQuotes wide_in_turn(std::uint64_t d, std::uint64_t a) {
  return quotes_in_turn<WideBits>(d, a);
}

LINEWRIGHT_WIDE FirstWindowQuotes wide_doubles_first(std::uint64_t d, std::uint64_t a) {
  return doubles_first<WideBits>(d, a);
}

// The line pass runs them with the wider instruction set's prefix XOR too.
TEST(QuoteRule, LineFormsFollowTheRuleWithTheWiderInstructions) {
  if (!lanes::wide_supported())
    GTEST_SKIP() << "the processor has not the wider instruction set";
  expect_lines_follow_rule({wide_in_line, {}}, 6);
  expect_lines_follow_rule({{}, wide_in_turn}, 7);
  expect_lines_follow_rule({{}, wide_doubles_first}, 9);
}
#endif

} // namespace
} // namespace linewright
