// Line-oriented reading of the programs' plain-text data files: byte-exact line ends, Ctrl-Z as
// the end of a file, integer tokens, and pending input/output errors raised by Check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/errors.h"
#include "shell/data_encoding.h"

namespace shell {

// The current working directory exactly as the operating system reports it ("" if it cannot
// be had, e.g. when the folder was removed).
std::string CurrentDirectory();

// dir + the system's separator ("/" or "\\") + name: no separator is added or removed beyond the
// one between them.
std::string DataFilePath(const std::string& dir, const std::string& name);

// The cp932 message of an input/output error code; "I/O エラー (code)" for codes without a text.
std::string InOutErrorMessage(int code);

// Our own message for a data file whose content is out of bounds, in the system's style:
// "<file> の <line> 行目: <what>" (cp932). `path`, when given, goes with the stderr copy only.
platform::Exception DataFileError(const std::string& file_name, int line, const std::string& what_cp932,
                                  const std::string& path = "");

// The reader's own input/output error codes, beside the file services' (platform::InOutErrorCode).
enum ReaderErrorCode : int {
  kReadPastEnd = 100,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kInvalidNumber = 106,  // a token that is not a number
};

// The pending error of a UTF-8, UTF-16 or EUC-JP file that cannot be brought to cp932 (a character
// without a cp932 form, a broken sequence): Check raises it as an EncodingError.
inline constexpr int kUnconvertibleText = -1;

// A data file that cannot be brought to cp932: "<file> の <line> 行目 <column> 文字目: <what>"
// (cp932, EncodingProblemText), with the problem itself for --check, which can name the character.
class EncodingError : public platform::Exception {
 public:
  EncodingError(const std::string& file_name, const EncodingProblem& problem, const std::string& path);
  std::string FileName;
  EncodingProblem Problem;
};

// What the data files' opens read, for the session record: from KeepDataFileReads on, each open
// notes the SHA-256 and encoding of the bytes it read ("<sha256> <encoding>"), or why it read none,
// under the file's name (without its folder). TakeDataFileReads hands over the notes of the opens
// since it was last called, the last of each name, and forgets them.
void KeepDataFileReads();
std::map<std::string, std::string> TakeDataFileReads();

// One data file opened for reading. Operations never throw: a failure leaves a pending error
// code that Check turns into platform::EInOutError. Reading past the end is never an error.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing regular file (anything else is refused as access denied) and reads it whole,
  // so no system handle is held afterwards. Its encoding is decided here (DetectEncoding): a UTF-8,
  // UTF-16 or EUC-JP file is converted to cp932 and every reading rule below works on the converted
  // bytes; a cp932 file is taken byte for byte. A handle that is already open is closed first.
  void Open(const std::string& path);
  void Close();
  // Raises platform::EInOutError for the pending error, clearing it; the exception's Detail is
  // the file's path. A file that could not be converted to cp932 (kUnconvertibleText) raises
  // EncodingError instead.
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

  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }  // as given to the last Open
  int PendingError() const { return error_; }
  // 1-based number of the line the next unread byte is on.
  int Line() const { return line_; }

 private:
  bool ReadyForInput();
  bool More() const { return pos_ < bytes_.size(); }
  unsigned char At() const { return static_cast<unsigned char>(bytes_[pos_]); }

  bool open_ = false;
  std::string path_;
  int error_ = 0;
  EncodingProblem encoding_problem_{};  // what kUnconvertibleText reports
  int line_ = 1;
  std::string bytes_;  // the whole file, in cp932
  std::size_t pos_ = 0;
};

}  // namespace shell
