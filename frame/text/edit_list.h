#ifndef LINEWRIGHT_FRAME_TEXT_EDIT_LIST_H
#define LINEWRIGHT_FRAME_TEXT_EDIT_LIST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/text/number.h"

namespace linewright {

/// One insert or delete command. A count of 0 or more inserts that many
/// units in front of the unit at `column`; a negative count drops the -count
/// units from `column` on.
struct EditPair {
  Number column = 0;
  Number count = 0;

  /// The first position past a deletion range, in 16-bit arithmetic.
  Number bound() const { return wrap_number(column - count); }

  bool operator==(const EditPair&) const = default;
};

inline constexpr std::size_t max_edit_pairs = 50;

/// The edit pairs of a command line, in command-line order. Built once
/// before any file is opened and never changed afterwards.
class EditList {
public:
  /// Appends a pair; pairs past the 50th are ignored.
  void add(EditPair pair) {
    if (size_ < pairs_.size())
      pairs_[size_++] = pair;
  }

  const EditPair* begin() const { return pairs_.data(); }
  const EditPair* end() const { return pairs_.data() + size_; }
  std::size_t size() const { return size_; }

  /// The units the pairs drop, and those they put in, summed over the
  /// pairs as written (ranges that overlap count twice).
  std::uint32_t units_dropped() const;
  std::uint32_t units_inserted() const;

private:
  std::array<EditPair, max_edit_pairs> pairs_{};
  std::size_t size_ = 0;
};

/// Pairs up the numeric command words: of the k words, words 1 to
/// min(k - 2, 100) form the pairs (1, 2), (3, 4), ...; an odd word left over
/// is ignored, and the last two words are the file names.
EditList build_edit_list(std::span<const char* const> words);

} // namespace linewright

#endif
