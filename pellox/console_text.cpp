// Console text input/output of pellox over POSIX descriptors: retries after EINTR, numbers failures
// as run-time errors, and ends the program with the run-time error report.
#include "pellox/console_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pellox {
namespace {

// Writes all of `text`, taking up what a partial write left. Returns 0 or the error number:
// ENOSPC, or a write that takes nothing (a short write no retry can complete), is disk full.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC ? kDiskFull : errno;
    }
    if (written == 0) return kDiskFull;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TextOutput::TextOutput(int fd) : fd_(fd), line_by_line_(::isatty(fd) == 1) {}

void TextOutput::Put(char c) {
  if (error_ != 0) return;
  buffer_[held_++] = c;
  if (held_ == kBufferSize) Flush();
}

void TextOutput::Write(std::string_view text) {
  for (const char c : text) Put(c);
}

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
  held_ = 0;
  if (error_ == 0 && !held.empty()) error_ = WriteAll(fd_, held);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

int SkipLine(int fd) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;  // end of input is not an error
    if (std::memchr(chunk, '\n', static_cast<std::size_t>(got)) != nullptr) return 0;
  }
}

void RunError(TextOutput& output, int number) {
  output.Flush();
  const std::string report = "Runtime error " + std::to_string(number) + "\r\n";
  const bool shown = WriteAll(output.Descriptor(), report) == 0;
  if (!shown || !SameFile(output.Descriptor(), STDERR_FILENO)) WriteAll(STDERR_FILENO, report);
  std::_Exit(number & 0xFF);
}

}  // namespace pellox
