/*
 * Pairs up command words as columns and counts, then tests one position against every pair,
 * writing insertions to the sink and returning whether the unit is dropped.
 */
#include "edit_list.h"

#include <algorithm>

#include "byte_sink.h"

namespace linewright {

EditList build_edit_list(std::span<const char* const> words) {
  EditList edits;
  if (words.size() < 2)
    return edits;
  // The last two words are left out: 2 3 7 in out gives numeric 3, so 7 pairs with nothing.
  const std::size_t numeric = std::min<std::size_t>(words.size() - 2, 100);
  for (std::size_t i = 0; i + 1 < numeric; i += 2)
    edits.add({convert_number(words[i]), convert_number(words[i + 1])});
  return edits;
}

bool apply_edit_list(const EditList& edits, Position position, std::uint8_t insertion_byte,
                     ByteSink& sink) {
  bool dropped = false;
  for (const EditPair& pair : edits) {
    if (pair.count < 0) {
      if (pair.column <= position && position < pair.bound())
        dropped = true;
    } else if (pair.column == position) {
      sink.fill(insertion_byte, static_cast<std::size_t>(pair.count));
    }
  }
  return dropped;
}

} // namespace linewright
