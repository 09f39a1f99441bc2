// The backend a program runs on: the real-screen one, from whichever backend library the program
// links (platform_window).
#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {

std::unique_ptr<Backend> CreateDefaultBackend();

}  // namespace platform
