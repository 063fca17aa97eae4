#ifndef LINEWRIGHT_FRAME_IO_IO_ERROR_H
#define LINEWRIGHT_FRAME_IO_IO_ERROR_H

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "frame/io/quoted.h"

namespace linewright {

/// A file operation that failed. Its message says what was being done
/// ("read", "write", "close", ...) and what it was done to (a quoted file
/// name, or words such as "a temporary file"); beside it are why, in the
/// system's words, and the system's error number where one is known (0
/// otherwise). The run stops at the first one and reports it.
class IoError : public std::runtime_error {
public:
  IoError(std::string_view action, std::string_view subject, std::string reason,
          int error_number = 0)
      : std::runtime_error(std::string("cannot ").append(action).append(" ").append(subject)),
        reason_(std::move(reason)), error_number_(error_number) {}

  const std::string& reason() const { return reason_; }
  int error_number() const { return error_number_; }

private:
  std::string reason_;
  int error_number_;
};

} // namespace linewright

#endif
