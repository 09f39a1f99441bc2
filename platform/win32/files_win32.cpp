// File services on Windows: the current directory, whole-file reads and the record's new files
// through the wide-character API. The programs hold paths as cp932 bytes (the current directory
// converted here, then a file name joined to it); a path goes back to UTF-16 through the same
// code page for CreateFileW. The system's error numbers are the data-file reader's codes as they
// are (InOutErrorCode, and others such as 32, a sharing violation).
#include <cstddef>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/text_codec.h"
#include "platform/win32/windows_api.h"  // after the portable headers

namespace platform {
namespace {

// The system's own numbers are the codes the data-file reader reports by its own text.
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND && kPathNotFound == ERROR_PATH_NOT_FOUND &&
              kTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES && kAccessDenied == ERROR_ACCESS_DENIED);

// The cp932 form of a name, taken only when it decodes back to the very same name (a character
// that has no cp932 form, or only a variant's, makes it false).
bool ToCp932(const std::wstring& wide, std::string& out) {
  out.clear();
  for (const char32_t cp : CodePointsFromUtf16(std::u16string(wide.begin(), wide.end()))) {
    const std::string bytes = EncodeCp932Character(cp);
    if (bytes.empty() || DecodeCp932(bytes) != std::u32string(1, cp)) return false;
    out += bytes;
  }
  return true;
}

// cp932 bytes -> UTF-16, by the codec's rules (a byte that is not cp932 becomes U+FFFD, which no
// existing file name is likely to hold, so such a path is simply not found).
std::wstring FromCp932(const std::string& bytes) {
  const std::u16string utf16 = Utf16FromCodePoints(DecodeCp932(bytes));
  return std::wstring(utf16.begin(), utf16.end());
}

std::wstring CurrentDirectoryWide() {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
    if (got == 0) return L"";
    if (got < wide.size()) {
      wide.resize(got);
      return wide;
    }
    wide.resize(got);  // too small: got is the size needed, terminator included
  }
}

// The short (8.3) form of a path, or "" when the volume keeps none.
std::wstring ShortPath(const std::wstring& path) {
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return L"";
  std::wstring wide(size, L'\0');
  const DWORD got = GetShortPathNameW(path.c_str(), wide.data(), size);
  if (got == 0 || got >= size) return L"";
  wide.resize(got);
  return wide;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The error of the call that just failed (never 0: a failure always has a number).
int LastError() {
  const DWORD err = GetLastError();
  return err != 0 ? static_cast<int>(err) : ERROR_READ_FAULT;
}

}  // namespace

// The directory as the system reports it, in cp932. A folder whose name has a character without
// a cp932 form is given by its short (8.3) name, which is plain ASCII and opens the same folder;
// where the volume keeps no short names, the name is given with '?' for such characters (and a
// path built on it is refused by the system as an invalid name).
std::string CurrentDirectory() {
  const std::wstring wide = CurrentDirectoryWide();
  std::string out;
  if (ToCp932(wide, out)) return out;
  const std::wstring short_form = ShortPath(wide);
  if (!short_form.empty() && ToCp932(short_form, out)) return out;
  // One '?' for each character without a cp932 form.
  out.clear();
  for (const char32_t cp : CodePointsFromUtf16(std::u16string(wide.begin(), wide.end()))) {
    const std::string bytes = EncodeCp932Character(cp);
    out += bytes.empty() ? std::string("?") : bytes;
  }
  return out;
}

int ChangeDirectory(const std::string& path) {
  return SetCurrentDirectoryW(FromCp932(path).c_str()) ? 0 : LastError();
}

std::string SystemErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : L"";
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  if (wide.empty()) return "error " + std::to_string(error);
  return Utf8FromCodePoints(CodePointsFromUtf16(std::u16string(wide.begin(), wide.end())));
}

std::string SystemTextToUtf8(const std::string& text) { return Cp932ToUtf8(text); }

char PathSeparator() { return '\\'; }

int ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Read access only, shared with readers only: a file another program has open for writing is
  // refused with the sharing violation (32), as the data-file reader has always done here.
  Handle file(CreateFileW(FromCp932(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return LastError();  // a folder gives access denied (5)
  // A device or a pipe in the file's place (CON, NUL, COM1, \\.\pipe\...) is not a data file.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return ERROR_ACCESS_DENIED;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return LastError();
  try {
    if (static_cast<unsigned long long>(size.QuadPart) >= bytes.max_size()) return ERROR_NOT_ENOUGH_MEMORY;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char block[64 * 1024];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.get(), block, sizeof block, &got, nullptr)) {
        const int err = LastError();
        bytes.clear();
        return err;
      }
      if (got == 0) return 0;
      bytes.append(block, got);
    }
  } catch (const std::bad_alloc&) {
    bytes.clear();
    bytes.shrink_to_fit();
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// --- New files (the session record): CREATE_NEW, never replacing one. ---

namespace {

HANDLE AsHandle(long long value) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)); }

}  // namespace

NewFile::~NewFile() { Close(); }

int NewFile::Create(const std::string& path) {
  Close();
  const std::wstring wide = FromCp932(path);
  if (wide.empty()) return ERROR_INVALID_NAME;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kAlreadyExists : static_cast<int>(error);
  }
  handle_ = static_cast<long long>(reinterpret_cast<INT_PTR>(h));
  path_ = path;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) {
    identity_[0] = info.dwVolumeSerialNumber;
    identity_[1] = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return 0;
}

int NewFile::Write(std::string_view bytes, std::size_t* written_total) {
  if (written_total) *written_total = 0;
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    const BOOL ok = WriteFile(AsHandle(handle_), bytes.data(), chunk, &written, nullptr);
    if (written_total) *written_total += written;
    if (!ok) return static_cast<int>(GetLastError());
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

int NewFile::Truncate(unsigned long long size) {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(AsHandle(handle_))) {
    return static_cast<int>(GetLastError());
  }
  return 0;
}

bool NewFile::StillThere() const {
  if (!IsOpen()) return false;
  // The file is held open without sharing its deletion, so its folder cannot go while it is open;
  // a file that is no longer at its path was moved.
  Handle at_path(CreateFileW(FromCp932(path_).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (at_path.get() == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(at_path.get(), &info)) return false;
  return info.dwVolumeSerialNumber == identity_[0] &&
         ((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == identity_[1];
}

void NewFile::Discard() {
  if (!IsOpen()) return;
  Close();
  DeleteFileW(FromCp932(path_).c_str());
}

int NewFile::Close() {
  if (!IsOpen()) return 0;
  const int result = CloseHandle(AsHandle(handle_)) ? 0 : static_cast<int>(GetLastError());
  handle_ = kNone;
  return result;
}

bool FolderExists(const std::string& path) {
  const std::wstring wide = FromCp932(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsWritableFolder(const std::string& path) {
  const std::wstring wide = FromCp932(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // Read-only folders still take new files on Windows; the real test is creating one.
  return true;
}

std::string FileErrorText(int error) {
  return SystemErrorText(error == NewFile::kAlreadyExists ? ERROR_FILE_EXISTS : error);
}

}  // namespace platform
