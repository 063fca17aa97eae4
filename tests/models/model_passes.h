#ifndef LINEWRIGHT_TESTS_MODEL_PASSES_H
#define LINEWRIGHT_TESTS_MODEL_PASSES_H

#include <cstdint>
#include <vector>

#include "edit_list.h"
#include "number.h"

/// The four passes written the plain way, one byte at a time, step by step
/// as the rules read, with an unbounded field buffer. They are the yardstick
/// for the fast passes: on every input both must give the same bytes.
namespace linewright::model {

using Bytes = std::vector<std::uint8_t>;

Bytes tarvin(const Bytes& input, const EditList& edits);
Bytes mosket(const Bytes& input, const EditList& edits);
Bytes prunel(const Bytes& input, Number first_column, Number column_count);
Bytes wendar(const Bytes& a, const Bytes& b);

} // namespace linewright::model

#endif
