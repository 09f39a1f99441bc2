// How the web backend's WaitEvent waits for the page, chosen by what the module links: a program
// never waits (page_wait_driven.cpp: the page calls its turns, Application::Turn, and waits itself);
// a module whose loop blocks, the backend contract's runner, gives the page back to the browser
// until it has an event or the wake has come (page_wait_blocking.cpp, through Asyncify).
#pragma once

#include <optional>

#include "platform/clock.h"

namespace platform {

// Waits until the page has an event for the program or `wake` (performance.now()'s clock) has come
// (none: an event only), or returns at once where the module never waits.
void WaitForPage(std::optional<TimePoint> wake);

}  // namespace platform
