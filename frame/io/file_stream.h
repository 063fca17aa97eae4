#ifndef LINEWRIGHT_FRAME_IO_FILE_STREAM_H
#define LINEWRIGHT_FRAME_IO_FILE_STREAM_H

#include "frame/io/byte_sink.h"
#include "frame/io/byte_source.h"
#include "frame/io/io_error.h"
#include "frame/io/platform.h"

namespace linewright {

/// The error of a failed `action` on the file `name`, for the system's
/// reason `error_number`: errno, taken at the failing call before anything
/// else can change it.
IoError file_error(const char* action, const char* name, int error_number);

/// Throws the error of a failed `action` on the file `name`, for errno as
/// the failing call left it: taken before the exception is made, whose
/// memory may change it.
[[noreturn]] void throw_file_error(const char* action, const char* name);

/// The error of an input `name` that cannot be opened. A name of "-" is a
/// file of that name, as any other: the message says what names standard
/// input.
IoError input_open_error(const char* name, int error_number);

/// A reader over an open file; a failed read throws IoError naming the file.
class FileReader final : public Reader {
public:
  FileReader(platform::Handle handle, const char* name, bool regular)
      : handle_(handle), name_(name), regular_(regular) {}
  std::size_t read(std::uint8_t* buffer, std::size_t size) override;
  bool may_wait() const override { return !regular_; }
  bool wait_readable(const platform::Waker& waker) override {
    return platform::wait_readable(handle_, waker);
  }
  std::size_t ready() override { return platform::bytes_ready(handle_); }

private:
  platform::Handle handle_;
  const char* name_;
  bool regular_;
};

/// A writer to an open file; a failed write throws IoError naming the file.
class FileWriter final : public Writer {
public:
  FileWriter(platform::Handle handle, const char* name) : handle_(handle), name_(name) {}
  void write(const std::uint8_t* bytes, std::size_t size) override;
  void write(std::span<const std::span<const std::uint8_t>> pieces) override;

private:
  platform::Handle handle_;
  const char* name_;
};

} // namespace linewright

#endif
