// Programs linked with platform_sdl run on the real screen.
#include "platform/default_backend.h"

#include "platform/sdl/sdl_backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace platform
