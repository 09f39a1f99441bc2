// Programs linked with platform_window run on the real screen.
#include "platform/default_backend.h"

#include "platform/linux/x11/sdl_backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace platform
