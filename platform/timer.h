// The message timer: a countdown of Interval ms that, while Enabled, delivers OnTimer ticks as
// events on the one UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/clock.h"

namespace platform {

class TTimer {
 public:
  // Created enabled with a 1000 ms interval, its countdown running from the clock's now.
  explicit TTimer(const Clock& clock);

  bool Enabled() const { return enabled_; }
  std::uint32_t Interval() const { return interval_; }
  // Setting an unchanged value does nothing; a real change stops the timer and, if it is then
  // enabled with a non-zero interval, starts a fresh countdown.
  void SetEnabled(bool enabled);
  void SetInterval(std::uint32_t interval_ms);

  std::function<void()> OnTimer;

  // When the next tick is due; nullopt while no tick can come.
  std::optional<TimePoint> Deadline() const { return deadline_; }
  // Called by the application when the deadline is reached: the countdown starts over (a timer
  // left enabled ticks again one interval later), then OnTimer runs.
  void Fire();

 private:
  void Restart();

  const Clock& clock_;
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  std::optional<TimePoint> deadline_;
};

}  // namespace platform
