/*
 * Turns the leading command words into column and count pairs, and sums what the pairs drop and
 * insert.
 */
#include "frame/text/edit_list.h"

#include <algorithm>

namespace linewright {

std::uint32_t EditList::units_dropped() const {
  std::uint32_t units = 0;
  // Widened to 32 bits before it is negated, so a count of -32768 adds 32768.
  for (const EditPair& pair : *this)
    if (pair.count < 0)
      units += static_cast<std::uint32_t>(-static_cast<std::int32_t>(pair.count));
  return units;
}

std::uint32_t EditList::units_inserted() const {
  std::uint32_t units = 0;
  for (const EditPair& pair : *this)
    if (pair.count > 0)
      units += static_cast<std::uint32_t>(pair.count);
  return units;
}

EditList build_edit_list(std::span<const char* const> words) {
  EditList edits;
  if (words.size() < 2)
    return edits;
  // Five words give 3 here: one pair forms and the third word is ignored.
  const std::size_t numeric = std::min<std::size_t>(words.size() - 2, 100);
  for (std::size_t i = 0; i + 1 < numeric; i += 2)
    edits.add({convert_number(words[i]), convert_number(words[i + 1])});
  return edits;
}

} // namespace linewright
