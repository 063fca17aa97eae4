#ifndef LINEWRIGHT_TESTS_SUPPORT_RANDOM_EDITS_H
#define LINEWRIGHT_TESTS_SUPPORT_RANDOM_EDITS_H

#include <cstddef>

#include "frame/text/edit_list.h"
#include "frame/text/number.h"

/// Random edit lists, one way for the property tests and the fuzz targets.
/// `below(n)` gives a number from 0 to n - 1: from a seeded engine in the
/// tests, from the input's bytes in a fuzz target.
namespace linewright::test {

/// Mostly a small column, sometimes 32767 or near it, sometimes any 16-bit
/// value, so that bounds wrap.
template <typename Below> Number random_column(Below& below) {
  switch (below(8)) {
  case 0:
    return static_cast<Number>(static_cast<int>(below(65536)) - 32768);
  case 1:
    return static_cast<Number>(32767 - static_cast<int>(below(8)));
  default:
    return static_cast<Number>(static_cast<int>(below(14)) - 3);
  }
}

/// 1 to `most_pairs` pairs; counts mostly small, of either sign.
template <typename Below> EditList random_edits(Below& below, std::size_t most_pairs = 6) {
  EditList list;
  const std::size_t size = 1 + below(most_pairs);
  for (std::size_t i = 0; i < size; ++i) {
    const Number column = random_column(below);
    const Number count =
        below(6) == 0 ? random_column(below) : static_cast<Number>(static_cast<int>(below(9)) - 4);
    list.add({column, count});
  }
  return list;
}

} // namespace linewright::test

#endif
