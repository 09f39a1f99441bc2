// Data-file reading on POSIX files: operating-system errors are mapped to the codes the error
// messages know (2 file not found, 3 path not found, 4 too many open files, 5 access denied).
#include "shell/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/errors.h"
#include "platform/strtoint.h"

namespace shell {
namespace {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadPastEnd = 100;
constexpr int kDiskFull = 101;
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kInvalidNumber = 106;

constexpr char kEndOfFile = 26;  // Ctrl-Z
constexpr std::size_t kMaxTokenLength = 32;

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

}  // namespace

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string DataFilePath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

std::string InOutErrorMessage(int code) {
  switch (code) {
    case kFileNotFound:  // ファイルが見つかりません
      return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
    case kPathNotFound:  // ファイル名の指定が間違っています
      return "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x8e\x77\x92\xe8"
             "\x82\xaa\x8a\xd4\x88\xe1\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
    case kTooManyOpenFiles:  // オープンしたファイルが多すぎます
      return "\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43"
             "\x83\x8b\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7";
    case kAccessDenied:  // ファイルへのアクセスが拒否されました
      return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xd6\x82\xcc\x83\x41\x83\x4e\x83\x5a\x83\x58"
             "\x82\xaa\x8b\x91\x94\xdb\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd";
    case kReadPastEnd:  // ファイルの末尾以降を読み込みました
      return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x96\x96\x94\xf6\x88\xc8\x8d\x7e"
             "\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb5\x82\xbd";
    case kDiskFull:  // ディスクがいっぱいです
      return "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7";
    case kInvalidNumber:  // 入力値が数値ではありません
      return "\x93\xfc\x97\xcd\x92\x6c\x82\xaa\x90\x94\x92\x6c\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
    default:  // I/O エラー (code)
      return "I/O \x83\x47\x83\x89\x81\x5b (" + std::to_string(code) + ")";
  }
}

TextFile::~TextFile() {
  if (IsOpen()) ::close(fd_);
}

void TextFile::Open(const std::string& path) {
  if (IsOpen()) Close();
  path_ = path;
  pos_ = end_ = 0;
  line_ = 1;
  // O_NONBLOCK keeps a FIFO in the file's place from blocking the open; regular files ignore it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error_ = OpenErrorCode(errno, path);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = kAccessDenied;
    return;
  }
  fd_ = fd;
}

void TextFile::Close() {
  if (!IsOpen()) {
    error_ = kFileNotOpen;
    return;
  }
  ::close(fd_);
  fd_ = -1;
}

void TextFile::Check() {
  if (error_ == 0) return;
  int code = error_;
  error_ = 0;
  platform::EInOutError error(code, InOutErrorMessage(code));
  error.Detail = path_;
  throw error;
}

platform::Exception DataFileError(const std::string& file_name, int line, const std::string& what_cp932,
                                  const std::string& path) {
  // "<file> の <line> 行目: <what>"
  platform::Exception error(file_name + " \x82\xcc " + std::to_string(line) + " \x8d\x73\x96\xda: " + what_cp932);
  error.Detail = path;
  return error;
}

bool TextFile::ReadyForInput() {
  if (!IsOpen()) error_ = kFileNotOpenForInput;
  return IsOpen();
}

bool TextFile::Fill() {
  if (pos_ < end_) return true;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_, kBlockSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) error_ = errno == EISDIR ? kAccessDenied : errno;
  pos_ = 0;
  end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  return end_ > 0;
}

std::string TextFile::ReadText() {
  std::string text;
  if (!ReadyForInput()) return text;
  while (Fill()) {
    std::size_t run = pos_;
    while (run < end_ && buffer_[run] != '\n' && buffer_[run] != '\r' && buffer_[run] != kEndOfFile) ++run;
    text.append(buffer_ + pos_, run - pos_);
    pos_ = run;
    if (pos_ == end_) continue;
    char stop = buffer_[pos_];
    if (stop == '\n') break;
    ++pos_;  // a CR is dropped, a Ctrl-Z consumed
    if (stop == kEndOfFile) break;
  }
  return text;
}

void TextFile::SkipLine() {
  if (!ReadyForInput()) return;
  while (Fill()) {
    for (; pos_ < end_; ++pos_) {
      if (buffer_[pos_] == kEndOfFile) return;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        ++line_;
        return;
      }
    }
  }
}

std::int32_t TextFile::ReadInteger() {
  if (!ReadyForInput()) return 0;
  auto byte = [this] { return static_cast<unsigned char>(buffer_[pos_]); };
  while (Fill() && byte() <= 32) {
    if (byte() == kEndOfFile) return 0;
    if (byte() == '\n') ++line_;
    ++pos_;
  }
  std::string token;
  while (token.size() < kMaxTokenLength && Fill() && byte() > 32) token += buffer_[pos_++];
  if (token.empty()) return 0;
  bool too_long = token.size() == kMaxTokenLength && Fill() && byte() > 32;
  std::optional<std::int32_t> value = too_long ? std::nullopt : platform::ParseInteger(token);
  if (!value) {
    error_ = kInvalidNumber;
    return 0;
  }
  return *value;
}

std::string TextFile::ReadLine() {
  std::string text = ReadText();
  SkipLine();
  Check();
  return text;
}

std::int32_t TextFile::ReadNumberLine(int* token_line) {
  std::int32_t value = ReadInteger();
  if (token_line) *token_line = line_;
  SkipLine();
  Check();
  return value;
}

void TextFile::SkipLineChecked() {
  SkipLine();
  Check();
}

}  // namespace shell
