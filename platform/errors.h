// Exceptions raised by the run-time library and reported by the application's error box.
// Messages are cp932 byte strings, as drawn on screen.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  // The whole message: what() stops at the first NUL byte, which a data file may have put into it.
  const std::string& Message() const { return message_; }
  // Context printed with the stderr copy of the report only (for example the data file's path).
  std::string Detail;

 private:
  std::string message_;
};

// Raised by StrToInt for text that is not an integer.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Raised by the data-file check for a pending input/output error.
class EInOutError : public Exception {
 public:
  EInOutError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
  int ErrorCode;
};

}  // namespace platform
