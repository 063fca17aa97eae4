#ifndef LINEWRIGHT_MOSKET_MOSKET_PASS_H
#define LINEWRIGHT_MOSKET_MOSKET_PASS_H

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "frame/edit_plan.h"

namespace linewright {

/// Inserts blanks into, and deletes bytes from, the character columns of
/// every line. Each byte is a unit numbered by the position counter, so CR
/// and LF have position 0; in front of each unit the plan's insertions are
/// written as blanks, and a dropped unit is not written. End of input and
/// the end-of-file marker are units too, so insertions at their position
/// are written at the very end, but they are never written themselves;
/// nothing after the marker is read.
void mosket_pass(ByteSource& input, ByteSink& result, const EditPlan& plan);

} // namespace linewright

#endif
