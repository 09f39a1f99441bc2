// Data-file reading: the whole file is read through the system's file service, brought to cp932
// and then read by the byte-exact rules below.
#include "shell/line_reader.h"

#include "shell/sha256.h"

#include <optional>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/strtoint.h"
#include "platform/text_codec.h"

namespace shell {
namespace {

using platform::kAccessDenied;
using platform::kDiskFull;
using platform::kFileNotFound;
using platform::kPathNotFound;
using platform::kTooManyOpenFiles;

constexpr char kEndOfFile = 26;  // Ctrl-Z
// A token of exactly 32 bytes is still converted when a blank, a line end or the end of the file
// follows it; a 33rd byte above 32 makes ReadInteger refuse it.
constexpr std::size_t kMaxTokenLength = 32;

// The file's name: what follows the last separator of its path.
std::string FileName(const std::string& path) {
  const std::size_t separator = path.rfind(platform::PathSeparator());
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

std::string CurrentDirectory() { return platform::CurrentDirectory(); }

std::string DataFilePath(const std::string& dir, const std::string& name) {
  return dir + platform::PathSeparator() + name;
}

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

namespace {

// Shared by all TextFile objects, so the notes of their opens gather in one map. Nothing is noted
// until KeepDataFileReads is called.
bool keep_reads = false;
std::map<std::string, std::string> reads;

void NoteRead(const std::string& path, int code, const std::string& raw) {
  if (!keep_reads) return;
  // Splits at either slash, whatever the system's own separator is. Files of the same name in
  // different folders share one entry, and the later open replaces the earlier.
  const std::size_t separator = path.find_last_of("/\\");
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  // InOutErrorMessage gives cp932, so its text is converted before it joins the UTF-8 note. The
  // hash is taken over the bytes as read, before any conversion.
  reads[name] = code != 0 ? "読めません (cannot read): " + platform::Cp932ToUtf8(InOutErrorMessage(code))
                          : Sha256Hex(raw) + " " + TextEncodingName(DetectEncoding(raw).encoding);
}

}  // namespace

void KeepDataFileReads() { keep_reads = true; }

std::map<std::string, std::string> TakeDataFileReads() {
  std::map<std::string, std::string> taken;
  // The swap leaves the map empty but keep_reads as it was, so later opens go on being noted.
  taken.swap(reads);
  return taken;
}

void TextFile::Open(const std::string& path) {
  // Guarded because Close on a file that is not open would itself leave kFileNotOpen pending.
  if (IsOpen()) Close();
  path_ = path;
  bytes_.clear();
  pos_ = 0;
  line_ = 1;
  std::string raw;
  const int read = platform::ReadWholeFile(path, raw);
  // Has to come before raw is moved into ToCp932 below.
  NoteRead(path, read, raw);
  // On this path and the next, open_ stays false. Call Check before any read: a read on an
  // unopened file replaces the pending code with kFileNotOpenForInput, and the real cause is lost.
  if (int code = read; code != 0) {
    error_ = code;
    return;
  }
  Cp932Text text = ToCp932(std::move(raw));
  if (text.problem) {
    error_ = kUnconvertibleText;
    encoding_problem_ = *text.problem;
    return;
  }
  bytes_ = std::move(text.bytes);
  open_ = true;
}

void TextFile::Close() {
  if (!IsOpen()) {
    error_ = kFileNotOpen;
    return;
  }
  open_ = false;
  // Swapping with a temporary gives the buffer's memory back, which clear() need not do.
  std::string().swap(bytes_);
  pos_ = 0;
}

void TextFile::Check() {
  if (error_ == 0) return;
  int code = error_;
  // Cleared before the throw, so a caller that catches the exception does not meet the same
  // failure at its next Check. No other method resets error_.
  error_ = 0;
  if (code == kUnconvertibleText) {
    throw EncodingError(FileName(path_), encoding_problem_, path_);
  }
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

EncodingError::EncodingError(const std::string& file_name, const EncodingProblem& problem, const std::string& path)
    // "<file> の <line> 行目 <column> 文字目: <what>"
    : platform::Exception(file_name + " \x82\xcc " + std::to_string(problem.line) + " \x8d\x73\x96\xda " +
                          std::to_string(problem.column) + " \x95\xb6\x8e\x9a\x96\xda: " + EncodingProblemText(problem)),
      FileName(file_name),
      Problem(problem) {
  Detail = path;
}

bool TextFile::ReadyForInput() {
  if (!IsOpen()) error_ = kFileNotOpenForInput;
  return IsOpen();
}

// Copies whole runs between special bytes, so "ab", CR, "cd", LF gives "abcd". Searching by single
// bytes cannot split a cp932 character, because LF, CR and Ctrl-Z are never trail bytes.
std::string TextFile::ReadText() {
  std::string text;
  if (!ReadyForInput()) return text;
  while (More()) {
    std::size_t run = pos_;
    while (run < bytes_.size() && bytes_[run] != '\n' && bytes_[run] != '\r' && bytes_[run] != kEndOfFile) ++run;
    text.append(bytes_, pos_, run - pos_);
    pos_ = run;
    if (!More()) break;
    char stop = bytes_[pos_];
    // The LF stays unread so that SkipLine can consume it and count the line.
    if (stop == '\n') break;
    ++pos_;  // a CR is dropped, a Ctrl-Z consumed
    if (stop == kEndOfFile) break;
  }
  return text;
}

// Only an LF advances line_; a lone CR does not, and a last line without an LF leaves the number
// as it is.
void TextFile::SkipLine() {
  if (!ReadyForInput()) return;
  for (; More(); ++pos_) {
    if (bytes_[pos_] == kEndOfFile) return;
    if (bytes_[pos_] == '\n') {
      ++pos_;
      ++line_;
      return;
    }
  }
}

std::int32_t TextFile::ReadInteger() {
  if (!ReadyForInput()) return 0;
  // At() is unsigned, so cp932 lead bytes count as part of a token and not as blanks.
  while (More() && At() <= 32) {
    // Ctrl-Z is below 32 too, so it is tested before being passed over. It stays unread, and
    // further calls also return 0.
    if (At() == kEndOfFile) return 0;
    if (At() == '\n') ++line_;
    ++pos_;
  }
  const std::size_t start = pos_;
  while (pos_ - start < kMaxTokenLength && More() && At() > 32) ++pos_;
  // The loop above leaves either at the end of the bytes or on a byte above 32, so an empty token
  // means the end was reached, which is no error.
  if (pos_ == start) return 0;
  const std::string token = bytes_.substr(start, pos_ - start);
  // Reaching the limit is not enough; the next byte must also belong to the token.
  bool too_long = token.size() == kMaxTokenLength && More() && At() > 32;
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
  // Taken before SkipLine moves on to the next line and before Check can throw, so the caller has
  // the line even of a refused number.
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
