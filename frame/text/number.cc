#include "frame/text/number.h"

namespace linewright {

namespace {

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

Number convert_number(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && is_white_space(word[i]))
    ++i;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  // Unsigned arithmetic wraps instead of overflowing; only the low 16 bits
  // survive, and those are the same however the high bits behave.
  std::uint32_t value = 0;
  for (; i < word.size() && is_digit(word[i]); ++i)
    value = value * 10u + static_cast<std::uint32_t>(word[i] - '0');
  if (negative)
    value = 0u - value;
  return static_cast<Number>(static_cast<std::uint16_t>(value));
}

} // namespace linewright
