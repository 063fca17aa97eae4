#include "tarvin/temporary_file_spill.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "frame/io/io_error.h"
#include "frame/io/platform.h"

namespace linewright {

namespace {

// Callers take errno at the failing call, before anything can change it.
// The message names the folder, which may be the one that is full.
[[noreturn]] void fail(const char* action, int error_number) {
  std::string subject = "a temporary file";
  const std::string folder = platform::temporary_folder();
  if (!folder.empty())
    subject.append(" in ").append(quoted(folder.c_str()));
  throw IoError(action, subject, platform::error_text(error_number));
}

} // namespace

TemporaryFileSpill::~TemporaryFileSpill() {
  if (file_ != nullptr)
    std::fclose(file_);
}

void TemporaryFileSpill::append(const std::uint8_t* bytes, std::size_t size) {
  if (file_ == nullptr) {
    file_ = platform::open_temporary_file();
    if (file_ == nullptr)
      fail("create", errno);
    // Unbuffered, every append is written at once, and one that finds the
    // folder full fails there, whatever its size, never later in a flush.
    // The spill's reads and writes are large: a buffer would only copy.
    if (std::setvbuf(file_, nullptr, _IONBF, 0) != 0)
      fail("create", errno);
  }
  if (size != 0 && std::fwrite(bytes, 1, size, file_) != size)
    fail("write", errno);
  size_ += size;
}

void TemporaryFileSpill::rewind() {
  read_ = 0;
  if (file_ != nullptr && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0))
    fail("read", errno);
}

std::size_t TemporaryFileSpill::read(std::uint8_t* buffer, std::size_t size) {
  const auto n = static_cast<std::size_t>(std::min<unsigned long long>(size, size_ - read_));
  if (n == 0)
    return 0;
  if (std::fread(buffer, 1, n, file_) != n)
    fail("read", errno);
  read_ += n;
  return n;
}

void TemporaryFileSpill::clear() {
  // The file is kept for the next long field and written over from the
  // start; only its first size_ bytes count.
  size_ = 0;
  read_ = 0;
  if (file_ != nullptr && std::fseek(file_, 0, SEEK_SET) != 0)
    fail("write", errno);
}

} // namespace linewright
