#ifndef LINEWRIGHT_MOSKET_MOSKET_PASS_H
#define LINEWRIGHT_MOSKET_MOSKET_PASS_H

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/text/edit_plan.h"

namespace linewright {

/// Inserts blanks into, and deletes bytes from, the character columns of
/// every line, as mosket(1) tells. When not `last`, the input is a stretch
/// of whole lines that more lines follow: its end is no end of input.
void mosket_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, bool last = true);

} // namespace linewright

#endif
