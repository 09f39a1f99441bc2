// Runs an application on the headless backend for a span of virtual time (the clock moves only
// while the loop waits).
#pragma once

#include <chrono>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"

namespace testing_support {

// Runs the application's loop until `span` of virtual time has passed or it has quit. Returns 0
// once the application has quit, -1 while it runs.
inline int RunFor(platform::HeadlessBackend& backend, platform::Application& app, std::chrono::milliseconds span) {
  const platform::TimePoint until = backend.Time().Now() + span;
  if (app.Terminated() || app.RunUntil(until)) return 0;
  return -1;
}

}  // namespace testing_support
