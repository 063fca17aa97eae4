#ifndef LINEWRIGHT_MOSKET_MOSKET_PASS_H
#define LINEWRIGHT_MOSKET_MOSKET_PASS_H

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "frame/edit_plan.h"

namespace linewright {

/// Inserts blanks into, and deletes bytes from, the character columns of
/// every line, as mosket(1) tells.
void mosket_pass(ByteSource& input, ByteSink& result, const EditPlan& plan);

} // namespace linewright

#endif
