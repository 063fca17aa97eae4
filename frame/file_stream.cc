/*
 * Reads and writes files through the platform layer, turning its failures into IoError exceptions
 * that name the operation, the file and the reason.
 */
#include "frame/file_stream.h"

#include <cerrno>

#include "frame/io_error.h"

namespace linewright {

std::size_t FileReader::read(std::uint8_t* buffer, std::size_t size) {
  const std::int64_t n = platform::read(handle_, buffer, size);
  if (n < 0) {
    // Copy errno before building the message, as later library calls can overwrite it.
    const int error_number = errno;
    throw IoError("read", quoted(name_), platform::error_text(error_number));
  }
  return static_cast<std::size_t>(n);
}

std::size_t FileReader::read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  const std::int64_t n = platform::read_at(handle_, offset, buffer, size);
  // Only a negative result is a failure; a count below size is returned as it is.
  if (n < 0) {
    const int error_number = errno;
    throw IoError("read", quoted(name_), platform::error_text(error_number));
  }
  return static_cast<std::size_t>(n);
}

void FileWriter::write(const std::uint8_t* bytes, std::size_t size) {
  if (!platform::write_all(handle_, bytes, size)) {
    const int error_number = errno;
    throw IoError("write", quoted(name_), platform::error_text(error_number));
  }
}

} // namespace linewright
