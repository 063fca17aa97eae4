#ifndef LINEWRIGHT_TESTS_MODEL_PASSES_H
#define LINEWRIGHT_TESTS_MODEL_PASSES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/text/edit_list.h"
#include "frame/text/number.h"
#include "frame/text/position_counter.h"

/// The four passes written the plain way, one byte at a time, step by step
/// as the rules read, with an unbounded field buffer. They are the yardstick
/// for the fast passes: on every input both must give the same bytes.
namespace linewright::model {

using Bytes = std::vector<std::uint8_t>;

/// For the unit at `position`, before any of its bytes are written: appends
/// the insertion byte to `result` once per inserted unit of every pair whose
/// column is `position`, in list order, and returns whether some deletion
/// range covers `position`. The rule itself, one unit at a time.
bool apply_edit_list(const EditList& edits, Position position, std::uint8_t insertion_byte,
                     Bytes& result);

/// The editors stop once their result has passed `limit` bytes, so that a
/// fuzz target can pass over an input whose result would be huge.
Bytes tarvin(const Bytes& input, const EditList& edits, std::size_t limit = SIZE_MAX);
Bytes mosket(const Bytes& input, const EditList& edits, std::size_t limit = SIZE_MAX);
Bytes prunel(const Bytes& input, Number first_column, Number column_count);
Bytes wendar(const Bytes& a, const Bytes& b);

} // namespace linewright::model

#endif
