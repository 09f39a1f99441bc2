// Console text input/output of pellox: the text file's buffer and number formatting, the line
// skip, and the run-time error report, over the system's standard streams.
#include "pellox/console_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pellox {

using platform::StandardStream;

TextOutput::TextOutput(StandardStream stream) : stream_(stream), line_by_line_(platform::IsTerminal(stream)) {}

// Flushing as soon as the buffer fills keeps held_ below kBufferSize between calls, so the store
// is always in range.
void TextOutput::Put(char c) {
  if (error_ != 0) return;
  buffer_[held_++] = c;
  if (held_ == kBufferSize) Flush();
}

void TextOutput::Write(std::string_view text) {
  for (const char c : text) Put(c);
}

// The width is a minimum: 20 in a field of 2 gets no blanks, and a longer number is written whole.
// Sixteen characters hold any 32-bit value with its sign.
void TextOutput::Write(std::int32_t value, int width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) Put(' ');
  Write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TextOutput::WriteLn() {
  Write("\r\n");
  if (line_by_line_) Flush();
}

void TextOutput::Flush() {
  const std::string_view held(buffer_, held_);
  // Emptied before the write, so a failed write cannot leave a full buffer behind; the view still
  // covers the old text.
  held_ = 0;
  if (error_ == 0 && !held.empty()) error_ = platform::WriteAll(stream_, held);
}

int SkipLine(StandardStream input) {
  char chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (const int error = platform::ReadSome(input, chunk, sizeof chunk, got); error != 0) return error;
    if (got == 0) return 0;  // end of input is not an error
    if (std::memchr(chunk, '\n', got) != nullptr) return 0;
  }
}

void RunError(TextOutput& output, int number) {
  output.Flush();
  // Written directly to the stream, since output itself ignores writes while an error is pending.
  const std::string report = "Runtime error " + std::to_string(number) + "\r\n";
  const bool shown = platform::WriteAll(output.Stream(), report) == 0;
  if (!shown || !platform::SameFile(output.Stream(), StandardStream::kError)) {
    platform::WriteAll(StandardStream::kError, report);
  }
  // Leaves without running destructors or exit handlers; 261 would exit as 5.
  std::_Exit(number & 0xFF);
}

}  // namespace pellox
