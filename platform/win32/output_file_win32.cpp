// New files on Windows: CreateFileW with CREATE_NEW, WriteFile until all is taken, CloseHandle.
// Paths are code page 932, as the command line gives them.
#include "platform/output_file.h"

#include "platform/win32/windows_api.h"

namespace platform {
namespace {

// Turns a path into a new file, fills it and reports how that went: Create, Write and Close return
// 0 or an error number, which FileErrorText turns into UTF-8 text. Create keeps the handle as an
// integer in handle_, and Close puts kNone back. Paths go through Wide first; its empty result,
// for an empty path or bytes invalid in the code page, makes callers refuse the path.
std::wstring Wide(const std::string& cp932) {
  const int n = static_cast<int>(cp932.size());
  const int size = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), n, nullptr, 0);
  if (size <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), n, wide.data(), size);
  return wide;
}

HANDLE AsHandle(long long value) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)); }

}  // namespace

NewFile::~NewFile() { Close(); }

int NewFile::Create(const std::string& path) {
  // An object used again gives up its earlier file here, even if the new path is then refused;
  // that close's error is dropped.
  Close();
  const std::wstring wide = Wide(path);
  if (wide.empty()) return ERROR_INVALID_NAME;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kAlreadyExists : static_cast<int>(error);
  }
  handle_ = static_cast<long long>(reinterpret_cast<INT_PTR>(h));
  return 0;
}

// On failure, chunks already written stay in the file, and the caller is not told how many.
int NewFile::Write(std::string_view bytes) {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile counts in a DWORD, so large input is split: 600 MiB goes as 256, 256 and 88.
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(AsHandle(handle_), bytes.data(), chunk, &written, nullptr)) return static_cast<int>(GetLastError());
    // Success with nothing taken would otherwise repeat this loop forever.
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

int NewFile::Close() {
  if (!IsOpen()) return 0;
  const int result = CloseHandle(AsHandle(handle_)) ? 0 : static_cast<int>(GetLastError());
  // Cleared even when CloseHandle fails, so the destructor does not close the handle twice.
  handle_ = kNone;
  return result;
}

bool IsWritableFolder(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled out
  // first.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // Read-only folders still take new files on Windows; the real test is creating one.
  return true;
}

std::string FileErrorText(int error) {
  if (error == NewFile::kAlreadyExists) error = ERROR_FILE_EXISTS;
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Stays the answer when the system has no message or trimming leaves nothing.
  std::string utf8 = "error " + std::to_string(error);
  if (n > 0 && text != nullptr) {
    std::wstring wide(text, n);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    if (size > 0) {
      utf8.assign(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    }
  }
  if (text != nullptr) LocalFree(text);
  return utf8;
}

}  // namespace platform
