// Standard streams on POSIX descriptors: retries after EINTR; errno numbers the failures, ENOSPC
// is a full disk.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console.h"

namespace platform {
namespace {

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput: return STDIN_FILENO;
    case StandardStream::kOutput: return STDOUT_FILENO;
    case StandardStream::kError: break;
  }
  return STDERR_FILENO;
}

}  // namespace

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

// A program started from a terminal shares its descriptors, window or not.
void ConnectToParentConsole() {}

bool IsTerminal(StandardStream stream) { return ::isatty(Descriptor(stream)) == 1; }

bool SameFile(StandardStream a, StandardStream b) {
  struct stat sa {}, sb {};
  return ::fstat(Descriptor(a), &sa) == 0 && ::fstat(Descriptor(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int WriteAll(StandardStream stream, std::string_view text) {
  const int fd = Descriptor(stream);
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC) return kDiskFull;
      return errno;
    }
    if (written == 0) return kDiskFull;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int ReadSome(StandardStream stream, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(Descriptor(stream), buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

}  // namespace platform
