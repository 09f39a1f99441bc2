// Console text input/output of pellox, in the manner of a Pascal run-time library: standard output
// as a text file (written line by line on a terminal, otherwise held in a 128-byte buffer), skipping
// one line of standard input, and the run-time error report that ends the program. The streams
// themselves are the system's (platform/console.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace pellox {

// Run-time error number of a write the disk could not take ("disk full"). Every other failure
// is numbered with the operating system's own error number.
inline constexpr int kDiskFull = platform::kDiskFull;

// A text file over an output stream. The first failing write leaves its error number pending;
// writes made while an error is pending do nothing, as the caller is expected to test `Error()`
// after each line and stop.
class TextOutput {
 public:
  // On a terminal each line is written as it ends; on a file or a pipe the text is held in the
  // buffer and written when the buffer fills or at Flush.
  explicit TextOutput(platform::StandardStream stream);

  void Write(std::string_view text);
  // `value` in decimal, right-aligned in a field of `width` characters (padded with blanks).
  void Write(std::int32_t value, int width);
  // Ends the line with CR LF.
  void WriteLn();
  // Writes whatever is held; the held text is dropped whether or not that succeeds.
  void Flush();

  int Error() const { return error_; }
  platform::StandardStream Stream() const { return stream_; }

 private:
  static constexpr std::size_t kBufferSize = 128;

  void Put(char c);

  platform::StandardStream stream_;
  bool line_by_line_;
  char buffer_[kBufferSize];
  std::size_t held_ = 0;
  int error_ = 0;
};

// Reads the input stream up to and including the first LF and discards it, in fixed-size chunks
// however long the line. End of input ends the line. Returns 0, or the error number of a failed
// read.
int SkipLine(platform::StandardStream input);

// Ends the program with run-time error `number`: writes any output still held, then the report
// "Runtime error <number>" CR LF to the output's stream and (unless it is the very same file) to
// standard error, since the output may be what failed. Exits with the number's low 8 bits.
[[noreturn]] void RunError(TextOutput& output, int number);

}  // namespace pellox
