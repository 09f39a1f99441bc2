// Presenting on the desktop compositor's frame (Windows): its timing from
// DwmGetCompositionTimingInfo (cRefresh, qpcVBlank, qpcFrameDisplayed; the counter's grid where
// cRefresh is 0) on the backend's clock through the performance counter, and DwmFlush waited for on
// a thread of its own, at most two refreshes. The Windows backend draws a step's area, then asks
// here which refresh showed it; when to draw is the application's refresh plan (FramePlan).
// A DwmFlush that has not returned within two refreshes leaves its present without a report and
// the next ones at once until it returns; one that fails, or has not returned for a second, ends
// the compositor's frame for the session (Stopped).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/frame_schedule.h"

namespace platform {

class Compositor {
 public:
  // How long before its compositor frame a step's area must be drawn (SetDIBitsToDevice + GdiFlush)
  // and DwmFlush called for that frame to take it. Measured under Wine with a stand-in compositor on
  // the counter's grid (tests/wine/test_compositor_frame.sh: Xvfb 1024 x 768, 2 shared cores busy
  // with builds): SetDIBitsToDevice + GdiFlush of a quarter of the screen median 0.08-0.12 ms (at
  // worst 2.4-6.5 ms), of the whole screen median 0.08-0.18 ms (at worst 6-14 ms, the first after a
  // pause); the present returned 0.6-1.4 ms (median) after the refresh it reported (the stand-in's
  // timer, then the flushing thread's hand-back). Called 3 ms before the frame, 0-4 of 20 steps 50
  // ms apart came a frame late on the busy machine, some of them called 1.4-3 ms before it. Windows' compositor takes what was drawn
  // into the frame it composes shortly before the refresh: not yet measured on Windows itself.
  static constexpr auto kDrawBudget = std::chrono::microseconds(3000);

  // A present waits at most this many refreshes for DwmFlush (the present then goes out without a
  // report); while that call has not come back, presents go out at once, and one that has not come
  // back after kFlushGiveUp ends presenting on the compositor's frame for the session.
  static constexpr int kFlushRefreshes = 2;
  static constexpr auto kFlushGiveUp = std::chrono::seconds(1);

  // Starts presenting on the compositor's frame when the system has the compositor (nullptr when
  // not); `source` says where presents go either way (the session's facts).
  static std::unique_ptr<Compositor> Start(std::string* source);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  const std::string& Source() const;
  // The latest refresh the compositor tells of (its count and time); none when its call fails.
  std::optional<Frame> LatestRefresh() const;
  // Runs `draw` (the area onto the window), then waits for the compositor's frame that takes it and
  // returns the refresh that showed it: the one the compositor says showed its frame
  // (qpcFrameDisplayed) when the system tells it, else the latest refresh when DwmFlush returned;
  // never one before the draw began. None when that is not known (DwmFlush late, or back before a
  // refresh, or the compositor stopped: see Stopped).
  std::optional<Frame> Present(const std::function<void()>& draw);
  // Why presenting on the compositor's frame ended for the session (empty: it goes on).
  const std::string& Stopped() const;

 private:
  struct Impl;
  explicit Compositor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
