#ifndef LINEWRIGHT_FRAME_TEXT_NUMBER_H
#define LINEWRIGHT_FRAME_TEXT_NUMBER_H

#include <cstdint>
#include <string_view>

namespace linewright {

/// A numeric command word: a signed 16-bit integer.
using Number = std::int16_t;

/// Converts a command word the way the programs always have: leading white
/// space is skipped, one optional sign is taken, then decimal digits up to the
/// first byte that is not a digit. The digits are accumulated in 32 bits and
/// the low 16 bits are the result, so "40000" wraps to -25536. A word with no
/// digits converts to 0, and "12abc" to 12.
Number convert_number(std::string_view word);

/// The low 16 bits of `value`, read as signed: sums and differences of
/// columns are computed in that width.
constexpr Number wrap_number(std::int32_t value) {
  return static_cast<Number>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

} // namespace linewright

#endif
