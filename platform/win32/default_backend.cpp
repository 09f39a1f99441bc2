// Programs linked with platform_window run on the real screen. They are GUI programs without a
// console of their own: the stderr copy of an error report goes to the console of the program
// that started them, when there is one and stderr is not redirected already.
#include "platform/default_backend.h"

#include <cstdio>

#include "platform/win32/win32_backend.h"
#include "platform/win32/windows_api.h"  // after the portable headers

namespace platform {
namespace {

void UseParentConsoleForErrors() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS) && std::freopen("CONOUT$", "w", stderr) != nullptr) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
}

}  // namespace

std::unique_ptr<Backend> CreateDefaultBackend() {
  UseParentConsoleForErrors();
  return std::make_unique<Win32Backend>();
}

}  // namespace platform
