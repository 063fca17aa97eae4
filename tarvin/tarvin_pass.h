#ifndef LINEWRIGHT_TARVIN_TARVIN_PASS_H
#define LINEWRIGHT_TARVIN_TARVIN_PASS_H

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "frame/edit_plan.h"
#include "tarvin/field_buffer.h"

namespace linewright {

/// Inserts empty fields into, and deletes fields from, every line of a
/// comma-delimited input. A field runs up to and including its terminator:
/// a comma outside quotes, CR, LF or the end-of-file marker; end of input
/// also ends one. A double quote or an apostrophe opens a quote anywhere in a
/// field and only the same byte closes it, so commas inside do not split;
/// every field starts with the quote closed. Fields are numbered by the
/// position counter: one ended by CR or LF has position 0. In front of each
/// field the plan's insertions are written as commas; a dropped field takes
/// its terminator with it. The pass ends after the field ended by the
/// end-of-file marker, which is written with it, or at end of input.
void tarvin_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, FieldBuffer& held);

} // namespace linewright

#endif
