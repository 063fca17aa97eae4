/*
 * Turns failed platform calls into IoErrors that carry the quoted file name and the system's
 * reason. FileReader and FileWriter call the platform layer and throw through throw_file_error,
 * which relies on errno being untouched since the failure.
 */
#include "frame/io/file_stream.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace linewright {

IoError file_error(const char* action, const char* name, int error_number) {
  return IoError(action, quoted(name), platform::error_text(error_number), error_number);
}

IoError input_open_error(const char* name, int error_number) {
  std::string reason = platform::error_text(error_number);
  const char* standard_input = platform::standard_input_name();
  // For "-" the reason gains, say, "; standard input is /dev/stdin"; where the platform has no
  // such name, it stays plain.
  if (std::string_view(name) == "-" && standard_input != nullptr)
    reason.append("; standard input is ").append(standard_input);
  return IoError("open", quoted(name), std::move(reason), error_number);
}

void throw_file_error(const char* action, const char* name) {
  const int error_number = errno;
  throw file_error(action, name, error_number);
}

std::size_t FileReader::read(std::uint8_t* buffer, std::size_t size) {
  const std::int64_t n = platform::read(handle_, buffer, size);
  // Tested before the cast, which would turn -1 into a huge count; 0 passes through as end of
  // input.
  if (n < 0)
    throw_file_error("read", name_);
  return static_cast<std::size_t>(n);
}

void FileWriter::write(const std::uint8_t* bytes, std::size_t size) {
  // Short writes are retried inside write_all, so false can come after part of the bytes went out.
  if (!platform::write_all(handle_, bytes, size))
    throw_file_error("write", name_);
}

void FileWriter::write(std::span<const std::span<const std::uint8_t>> pieces) {
  if (!platform::write_all(handle_, pieces))
    throw_file_error("write", name_);
}

} // namespace linewright
