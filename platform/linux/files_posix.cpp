// The file services on POSIX: getcwd, a whole file read through open/fstat/read and the record's new
// files (O_EXCL), with the system's errors mapped to the codes the data-file messages know
// (InOutErrorCode).
#include "platform/files.h"
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file is "path not found" when the folder that should hold it is missing too.
int OpenErrorCode(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) return kFileNotFound;
      return IsFolder(slash == 0 ? "/" : path.substr(0, slash)) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    default: return err;
  }
}

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

int ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

std::string SystemErrorText(int error) { return std::strerror(error); }

std::string SystemTextToUtf8(const std::string& text) { return text; }

char PathSeparator() { return '/'; }

int ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps a FIFO in the file's place from blocking the open; regular files ignore it.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return OpenErrorCode(errno, path);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kAccessDenied;
  // The size is a hint only: the file may grow or shrink while it is read.
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t filled = 0;
  char block[4096];
  for (;;) {
    char* dst = filled < bytes.size() ? bytes.data() + filled : block;
    std::size_t room = filled < bytes.size() ? bytes.size() - filled : sizeof block;
    ssize_t n = ::read(fd.get(), dst, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      bytes.clear();
      if (err == EISDIR) return kAccessDenied;
      return err;
    }
    if (n == 0) break;
    if (dst == block) {
      bytes.resize(filled);
      bytes.append(block, static_cast<std::size_t>(n));
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return 0;
}

// --- New files (the session record): O_EXCL, never replacing one. ---

NewFile::~NewFile() { Close(); }

int NewFile::Create(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? kAlreadyExists : errno;
  handle_ = fd;
  path_ = path;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    identity_[0] = static_cast<unsigned long long>(st.st_dev);
    identity_[1] = static_cast<unsigned long long>(st.st_ino);
  }
  return 0;
}

int NewFile::Write(std::string_view bytes, std::size_t* written) {
  if (written) *written = 0;
  if (!IsOpen()) return EBADF;
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (written) *written += static_cast<std::size_t>(n);
  }
  return 0;
}

int NewFile::Truncate(unsigned long long size) {
  if (!IsOpen()) return EBADF;
  const int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  return ::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0 ? errno : 0;
}

bool NewFile::StillThere() const {
  if (!IsOpen()) return false;
  struct stat st;
  return ::stat(path_.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == identity_[0] &&
         static_cast<unsigned long long>(st.st_ino) == identity_[1];
}

void NewFile::Discard() {
  if (!IsOpen()) return;
  Close();
  ::unlink(path_.c_str());
}

int NewFile::Close() {
  if (!IsOpen()) return 0;
  const int result = ::close(static_cast<int>(handle_)) == 0 ? 0 : errno;
  handle_ = kNone;
  return result;
}

bool FolderExists(const std::string& path) { return IsFolder(path); }

bool IsWritableFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string FileErrorText(int error) { return SystemErrorText(error == NewFile::kAlreadyExists ? EEXIST : error); }

}  // namespace platform
