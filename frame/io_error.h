#ifndef LINEWRIGHT_FRAME_IO_ERROR_H
#define LINEWRIGHT_FRAME_IO_ERROR_H

#include <stdexcept>
#include <string>

namespace linewright {

/// A file operation that failed: what was being done ("read", "write",
/// "close", ...), what it was done to (a quoted file name, or words such as
/// "a temporary file"), and why, in the system's words. The run stops at the
/// first one and reports it.
class IoError : public std::runtime_error {
public:
  IoError(std::string action, std::string subject, std::string reason)
      : std::runtime_error(std::string("cannot ").append(action).append(" ").append(subject)),
        action_(std::move(action)), subject_(std::move(subject)), reason_(std::move(reason)) {}

  const std::string& action() const { return action_; }
  const std::string& subject() const { return subject_; }
  const std::string& reason() const { return reason_; }

private:
  std::string action_;
  std::string subject_;
  std::string reason_;
};

/// Quotes a file name for a message: 'in.csv'. Control bytes are written as
/// escapes (\n, \t, \r, \x1b, ...) and a quote in the name as \', so that
/// the message stays one line and shows where the name ends.
std::string quoted(const char* name);

} // namespace linewright

#endif
