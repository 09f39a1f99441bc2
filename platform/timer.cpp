// Timer countdown rules.
#include "platform/timer.h"

namespace platform {

TTimer::TTimer(const Clock& clock) : clock_(clock) { Restart(); }

void TTimer::Restart() {
  if (enabled_ && interval_ > 0) {
    deadline_ = clock_.Now() + std::chrono::milliseconds(interval_);
  } else {
    deadline_.reset();
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Restart();
}

void TTimer::SetInterval(std::uint32_t interval_ms) {
  if (interval_ms == interval_) return;
  interval_ = interval_ms;
  Restart();
}

void TTimer::Fire() {
  // The next countdown runs from the deadline just reached, so a free-running timer keeps its
  // grid; the programs switch it off at the start of every tick anyway.
  if (deadline_) deadline_ = *deadline_ + std::chrono::milliseconds(interval_);
  if (OnTimer) OnTimer();
}

}  // namespace platform
