// The real screen on Windows: the Win32 window.
#include "platform/default_backend.h"

#include "platform/win32/win32_backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend(bool present_immediately) {
  return std::make_unique<Win32Backend>(present_immediately);
}

}  // namespace platform
