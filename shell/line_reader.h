// Line-oriented reading of the programs' plain-text data files: byte-exact line ends, Ctrl-Z as
// the end of a file, integer tokens, and pending input/output errors raised by Check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace shell {

// The current working directory exactly as the operating system reports it ("" if it cannot
// be had, e.g. when the folder was removed).
std::string CurrentDirectory();

// dir + "/" + name: no separator is added or removed beyond the one between them.
std::string DataFilePath(const std::string& dir, const std::string& name);

// The cp932 message of an input/output error code; "I/O エラー (code)" for codes without a text.
std::string InOutErrorMessage(int code);

// Our own message for a data file whose content is out of bounds, in the system's style:
// "<file> の <line> 行目: <what>" (cp932). `path`, when given, goes with the stderr copy only.
platform::Exception DataFileError(const std::string& file_name, int line, const std::string& what_cp932,
                                  const std::string& path = "");

// One data file opened for reading. Operations never throw: a failure leaves a pending error
// code that Check turns into platform::EInOutError. Reading past the end is never an error.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // releases the file if a load was abandoned while it was open
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing regular file read-only (anything else is refused as access denied).
  // A handle that is already open is closed first.
  void Open(const std::string& path);
  void Close();
  // Raises platform::EInOutError for the pending error, clearing it; the exception's Detail is
  // the file's path.
  void Check();

  // All bytes up to the line end, which is left unread; CR bytes are dropped. Stops at Ctrl-Z,
  // which it consumes.
  std::string ReadText();
  // Consumes everything up to and including the next LF; stops before Ctrl-Z.
  void SkipLine();
  // Passes over bytes of 32 and below (across lines), then converts a token of at most 32
  // bytes. 0 at the end of the file; a malformed token gives 0 and error 106.
  std::int32_t ReadInteger();

  // The statement forms of the loaders, each followed by Check.
  std::string ReadLine();          // read text, skip to next line
  // read integer, skip to next line; token_line receives the line the number was on.
  std::int32_t ReadNumberLine(int* token_line = nullptr);
  void SkipLineChecked();          // skip to next line

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }  // as given to the last Open
  int PendingError() const { return error_; }
  // 1-based number of the line the next unread byte is on.
  int Line() const { return line_; }

 private:
  static constexpr std::size_t kBlockSize = 128;

  bool Fill();  // true when an unread byte is in the buffer
  bool ReadyForInput();

  int fd_ = -1;
  std::string path_;
  int error_ = 0;
  int line_ = 1;
  char buffer_[kBlockSize];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace shell
