#ifndef LINEWRIGHT_TARVIN_TARVIN_PASS_H
#define LINEWRIGHT_TARVIN_TARVIN_PASS_H

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/text/edit_plan.h"
#include "tarvin/field_buffer.h"

namespace linewright {

/// Inserts empty fields into, and deletes fields from, every line of a
/// comma-delimited input, by the field and quote rules of tarvin(1). The
/// source tells whether its end is the input's: a stretch of whole lines
/// that more lines follow has no end of input.
void tarvin_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, FieldBuffer& held);

} // namespace linewright

#endif
