#ifndef LINEWRIGHT_PRUNEL_PRUNEL_PASS_H
#define LINEWRIGHT_PRUNEL_PRUNEL_PASS_H

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "frame/number.h"

namespace linewright {

/// Copies from every line the bytes whose positions lie from
/// `first_column` up to, not including, `first_column + column_count`
/// (that bound in 16-bit arithmetic), together with the line-end bytes. CR
/// and LF are written as soon as they are read, and once more when position
/// 0 lies in the range. End of input and the end-of-file marker are never
/// written; nothing after the marker is read.
void prunel_pass(ByteSource& input, ByteSink& result, Number first_column, Number column_count);

} // namespace linewright

#endif
