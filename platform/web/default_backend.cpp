// Programs linked with platform_window in the browser build run on the page's canvas.
#include "platform/default_backend.h"

#include "platform/web/web_backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend(bool present_immediately) {
  return std::make_unique<WebBackend>(present_immediately);
}

}  // namespace platform
