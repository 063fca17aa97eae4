#ifndef LINEWRIGHT_FRAME_RUN_H
#define LINEWRIGHT_FRAME_RUN_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/byte_sink.h"
#include "frame/byte_source.h"
#include "frame/command.h"
#include "frame/line_pass.h"
#include "frame/programs.h"

namespace linewright {

/// A program's pass: reads its inputs, in the order the command names them,
/// and writes the result. A program whose lines are edited each on its own
/// may hand its one input to `lines`, which edits it with lines.workers()
/// states at once. `work` is the memory the program asked for, that many
/// times, taken with the rest of the run's memory before any file is
/// opened. It may throw IoError.
using Pass = void (*)(const Command& command, std::span<ByteSource> inputs, ByteSink& result,
                      std::span<std::uint8_t> work, LineRunner& lines);

/// The size of every input and output block.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;

/// Writes the title line, then the notice line, to standard output.
void print_banner(const Program& program);

/// Writes the usage line, then the description line, to standard output.
void print_usage(const Program& program);

/// The whole run of a program, as its manual page tells: banner, command
/// line (usage text and status 0 when it is not accepted), files, pass,
/// close. `work_size` is the memory a pass needs for each state. Returns the
/// exit status, 0 or 255; every failure is one line on standard error, and
/// nothing is created or truncated before every input is open and the
/// run's memory is taken. Throws nothing.
int run_program(const Program& program, int argc, const char* const* argv, Pass pass,
                std::size_t work_size = 0) noexcept;

} // namespace linewright

#endif
