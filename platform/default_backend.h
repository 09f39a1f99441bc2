// The backend a program runs on: the real-screen one, from whichever backend library the program
// links (platform_window).
#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {

// `present_immediately` (--present immediate): every present goes out at once, never on the
// display's refresh.
std::unique_ptr<Backend> CreateDefaultBackend(bool present_immediately);

}  // namespace platform
