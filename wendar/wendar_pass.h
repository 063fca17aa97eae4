#ifndef LINEWRIGHT_WENDAR_WENDAR_PASS_H
#define LINEWRIGHT_WENDAR_WENDAR_PASS_H

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"

namespace linewright {

/// Joins two inputs line by line, each line of A without its line end
/// followed by the line of B, as wendar(1) tells.
void wendar_pass(ByteSource& a, ByteSource& b, ByteSink& result);

} // namespace linewright

#endif
