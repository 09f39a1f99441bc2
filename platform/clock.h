// Time as the application sees it: a steady clock, the system's own or a virtual one (the
// headless backend's, which moves only when the program waits).
#pragma once

#include <chrono>

namespace platform {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// The system's steady clock.
class SystemClock final : public Clock {
 public:
  TimePoint Now() const override { return SteadyClock::now(); }
};

}  // namespace platform
