#ifndef LINEWRIGHT_WENDAR_WENDAR_PASS_H
#define LINEWRIGHT_WENDAR_WENDAR_PASS_H

#include "frame/byte_sink.h"
#include "frame/byte_source.h"

namespace linewright {

/// Joins two inputs line by line: each cycle writes a line of A without CR,
/// LF or the end-of-file marker, then the line of B with its line end. A
/// line runs up to and including LF, the end-of-file marker or end of input;
/// a CR in A is dropped wherever it stands and ends nothing. The pass ends
/// when a line of B ends with the marker or end of input, so the lines of A
/// after that are never read, and an exhausted A gives empty lines. A marker
/// in A ends only that line of A.
void wendar_pass(ByteSource& a, ByteSource& b, ByteSink& result);

} // namespace linewright

#endif
