// New files on POSIX: open with O_CREAT | O_EXCL, write until all is taken, close.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

NewFile::~NewFile() { Close(); }

int NewFile::Create(const std::string& path) {
  // Without this, reusing an open object would overwrite handle_ and leak the earlier descriptor.
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? kAlreadyExists : errno;
  handle_ = fd;
  return 0;
}

int NewFile::Write(std::string_view bytes) {
  if (!IsOpen()) return EBADF;
  const int fd = static_cast<int>(handle_);
  // One write may take only part: if 4 of 10 bytes go, the next pass sends the other 6.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Bytes remain but none were taken, so looping on could spin forever.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int NewFile::Close() {
  if (!IsOpen()) return 0;
  const int result = ::close(static_cast<int>(handle_)) == 0 ? 0 : errno;
  // Cleared even when close fails, so the destructor cannot close a reused descriptor number.
  handle_ = kNone;
  return result;
}

bool IsWritableFolder(const std::string& path) {
  struct stat st;
  // Creating a file in a folder needs search permission as well as write.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string FileErrorText(int error) { return SystemErrorText(error == NewFile::kAlreadyExists ? EEXIST : error); }

}  // namespace platform
