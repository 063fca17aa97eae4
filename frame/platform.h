#ifndef LINEWRIGHT_FRAME_PLATFORM_H
#define LINEWRIGHT_FRAME_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/// Everything the suite asks of the operating system, and nothing else:
/// files opened in binary mode, reads and writes of whole blocks, whether two
/// open files are one, and the system's words for an error. Each call that
/// fails returns its failure value and leaves the error number in errno.
namespace linewright::platform {

using Handle = int;
inline constexpr Handle no_handle = -1;

/// Opens an existing file for binary reading.
Handle open_input(const char* name);

/// Opens the result for binary writing, creating it when it does not exist,
/// but without truncating it: the caller first makes sure it is not one of
/// the inputs, then calls truncate_result.
Handle open_result(const char* name);

/// Empties a result that is a regular file; other files (devices, pipes) are
/// left as they are.
bool truncate_result(Handle handle);

/// True when `result` is a regular file and `input` is open on that same
/// file (the same file on the same device, by whatever name, link or hard
/// link it was opened). Devices and pipes, such as a terminal that is both
/// input and result, are never the same file in this sense.
bool same_regular_file(Handle input, Handle result);

/// Reads at most `size` bytes; returns their number, 0 at end of input, or
/// -1.
std::int64_t read(Handle handle, std::uint8_t* buffer, std::size_t size);

/// Writes all `size` bytes; returns false when that failed.
bool write_all(Handle handle, const std::uint8_t* bytes, std::size_t size);

bool close(Handle handle);

/// The system's words for an error number.
std::string error_text(int error_number);

/// An anonymous file for data that does not fit in memory; it is gone when
/// closed or when the process ends. Null when none can be made.
std::FILE* open_temporary_file();

} // namespace linewright::platform

#endif
