#ifndef LINEWRIGHT_PRUNEL_PRUNEL_PASS_H
#define LINEWRIGHT_PRUNEL_PRUNEL_PASS_H

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/text/number.h"

namespace linewright {

/// Copies from every line the bytes of the columns `first_column` up to,
/// not including, `first_column + column_count`, with the line ends, as
/// prunel(1) tells.
void prunel_pass(ByteSource& input, ByteSink& result, Number first_column, Number column_count);

} // namespace linewright

#endif
