#ifndef LINEWRIGHT_MOSKET_MOSKET_PASS_H
#define LINEWRIGHT_MOSKET_MOSKET_PASS_H

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/text/edit_plan.h"

namespace linewright {

/// Inserts blanks into, and deletes bytes from, the character columns of
/// every line, as mosket(1) tells. The source tells where in its line it
/// starts, and whether its end is the input's: a stretch that more of the
/// input follows has no end of input.
void mosket_pass(ByteSource& input, ByteSink& result, const EditPlan& plan);

} // namespace linewright

#endif
