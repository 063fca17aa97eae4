#ifndef LINEWRIGHT_FRAME_RUN_H
#define LINEWRIGHT_FRAME_RUN_H

#include <span>

#include "byte_sink.h"
#include "byte_source.h"
#include "command.h"
#include "programs.h"

namespace linewright {

/// A program's pass: reads its inputs, in the order the command names them,
/// and writes the result. It may throw IoError.
using Pass = void (*)(const Command& command, std::span<ByteSource> inputs, ByteSink& result);

/// The size of every input and output block.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;

/// Writes the title line, then the notice line, to standard output.
void print_banner(const Program& program);

/// Writes the usage line, then the description line, to standard output.
void print_usage(const Program& program);

/// The whole run of a program: banner; the command line tested by the
/// program's rule (usage text and status 0 when it fails); inputs opened,
/// then the result; the pass; inputs closed, then the result. Returns the
/// exit status: 0, or 255 when a file could not be opened, created, read,
/// written or closed, or the result is one of the inputs. Each such failure
/// is one line on standard error naming the program, the file and the
/// reason, and nothing is created or truncated before every input is open.
int run_program(const Program& program, int argc, const char* const* argv, Pass pass);

} // namespace linewright

#endif
