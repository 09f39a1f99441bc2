// Programs linked with platform_window run on the real screen. STIMULUS_PRESENT=frame asks for
// presenting on the display's refresh (experimental, see platform/README.md); unset or anything
// else, a present goes out at once.
#include "platform/default_backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/linux/x11/sdl_backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend(bool /*present_immediately*/) {
  const char* present = std::getenv("STIMULUS_PRESENT");
  return std::make_unique<SdlBackend>(present != nullptr && std::strcmp(present, "frame") == 0);
}

}  // namespace platform
