// The waits of a module whose loop blocks (the backend contract's runner, tests/web/contract): each
// gives the page back to the browser through Asyncify until the page has an event or the wake has
// come. The programs never link this (page_wait_driven.cpp): their module is built without Asyncify.
#include <emscripten.h>

#include <chrono>

#include "platform/web/page_wait.h"

namespace platform {
namespace {

// clang-format off
// Waits until the page has an event for the program or `wake_ms` (performance.now()) has come; a
// wake before the page's time origin is negative, and one that has passed, a yield. With
// `has_wake` 0 it waits for an event only.
EM_ASYNC_JS(void, stimulus_wait, (int has_wake, double wake_ms), { await Module.stimulus.wait(has_wake ? wake_ms : null); });
// clang-format on

}  // namespace

void WaitForPage(std::optional<TimePoint> wake) {
  stimulus_wait(wake ? 1 : 0, wake ? std::chrono::duration<double, std::milli>(wake->time_since_epoch()).count() : 0.0);
}

}  // namespace platform
