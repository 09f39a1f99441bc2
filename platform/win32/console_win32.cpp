// Standard streams on the process's standard handles: WriteFile and ReadFile, GetLastError numbers
// the failures; ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL are a full disk. The bytes go to the
// console as they are (the console shows them in its own code page).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "platform/console.h"

namespace platform {
namespace {

HANDLE Handle(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::kOutput: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::kError: break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// The error of the call that just failed (never 0: a failure always has a number).
int LastError(DWORD fallback) {
  const DWORD err = GetLastError();
  return static_cast<int>(err != 0 ? err : fallback);
}

}  // namespace

// A write to a pipe nobody reads fails with ERROR_NO_DATA by itself: nothing to prepare.
void PrepareStandardStreams() {}

bool IsTerminal(StandardStream stream) { return IsConsole(Handle(stream)); }

bool SameFile(StandardStream a, StandardStream b) {
  const HANDLE ha = Handle(a), hb = Handle(b);
  if (ha == nullptr || ha == INVALID_HANDLE_VALUE || hb == nullptr || hb == INVALID_HANDLE_VALUE) return false;
  if (ha == hb) return true;
  // A process has at most one console: two console handles show the same window.
  if (IsConsole(ha) || IsConsole(hb)) return IsConsole(ha) && IsConsole(hb);
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

int WriteAll(StandardStream stream, std::string_view text) {
  const HANDLE h = Handle(stream);
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(h, text.data(), chunk, &written, nullptr)) {
      const int err = LastError(ERROR_WRITE_FAULT);
      if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) return kDiskFull;
      return err;
    }
    if (written == 0) return kDiskFull;
    text.remove_prefix(written);
  }
  return 0;
}

int ReadSome(StandardStream stream, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
  if (!ReadFile(Handle(stream), buffer, want, &n, nullptr)) {
    const int err = LastError(ERROR_READ_FAULT);
    // A pipe whose writer has gone, and a file read at its end, are the end of the input.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    return err;
  }
  got = n;
  return 0;
}

}  // namespace platform
