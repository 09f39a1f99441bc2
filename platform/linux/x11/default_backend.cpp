// Programs linked with platform_window run on the real screen: each step on the display's refresh
// where the X server offers the Present extension, at once with --present immediate.
#include "platform/default_backend.h"

#include "platform/linux/x11/x11_backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend(bool present_immediately) {
  return std::make_unique<X11Backend>(present_immediately);
}

}  // namespace platform
