// Presenting on the desktop compositor's frame (Windows): its timing from
// DwmGetCompositionTimingInfo (cRefresh, qpcVBlank, qpcFrameDisplayed; the counter's grid where
// cRefresh is 0) on the backend's clock through the performance counter, and a thread of the
// compositor's own that waits in DwmFlush for the frame that takes each present (at most two
// refreshes) and reports the refresh that showed it. The Windows backend draws a present's area
// once the refresh before its own has come (DrawFrom) and hands it over here (Present), which
// returns at once; the report follows (TakeReports), the window's thread woken by a thread message.
// When to present is the application's refresh plan (FramePlan).
// A DwmFlush that has not returned within two refreshes leaves its present reported without a
// refresh, and the presents that follow so at once until it returns; one that fails, or has not
// returned for a second, ends the compositor's frame for the session (Stopped).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/frame_schedule.h"

namespace platform {

class Compositor {
 public:
  // How long before its compositor frame a step's area must be drawn (SetDIBitsToDevice + GdiFlush)
  // and handed over here (the compositor's thread then calls DwmFlush) for that frame to take it.
  // Measured under Wine with a stand-in compositor on the counter's grid
  // (tests/wine/test_compositor_frame.sh, two runs: Xvfb 1024 x 768, the machine shared with other
  // builds): the present (the draw and the hand-over) took median 0.19-0.34 ms, at most 0.57 ms,
  // and its report reached the window's thread median 0.87-1.17 ms, at most 1.37 ms, after the
  // refresh it named (the stand-in's timer, then the compositor's thread); 0 of 20 steps 50 ms
  // apart late, each handed over the budget and half a refresh before its frame. When the present
  // itself still waited in DwmFlush, called 3 ms before the frame, 0-4 of 20 steps came a frame
  // late on a machine busier with builds, some of them called 1.4-3 ms before it. Windows'
  // compositor takes what was drawn into the frame it composes shortly before the refresh: not yet
  // measured on Windows itself.
  static constexpr auto kDrawBudget = std::chrono::microseconds(3000);

  // A present's DwmFlush is waited for at most this many refreshes (the present is then reported
  // without a refresh); while that call has not come back, the presents that follow are reported
  // so at once, and one that has not come back after kFlushGiveUp ends presenting on the
  // compositor's frame for the session.
  static constexpr int kFlushRefreshes = 2;
  static constexpr auto kFlushGiveUp = std::chrono::seconds(1);

  // Starts presenting on the compositor's frame when the system has the compositor (nullptr when
  // not); `source` says where presents go either way (the session's facts). The compositor's
  // thread posts `wake_message` to the calling thread (PostThreadMessage) when a report is ready.
  static std::unique_ptr<Compositor> Start(std::string* source, unsigned wake_message);
  // Ends the compositor's thread (at most the wait of the DwmFlush in progress); reports not taken
  // are dropped.
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  std::string Source() const;
  // The latest refresh the compositor tells of (its count and time); none when its call fails.
  std::optional<Frame> LatestRefresh() const;
  // When a present for refresh `refresh` may be drawn, so that no earlier frame takes it: none when
  // it may be now (the compositor's latest refresh is the one before it or later, or its timing is
  // not known), else the time the refresh before it comes, by the compositor's timing.
  std::optional<TimePoint> DrawFrom(std::uint64_t refresh) const;
  // Runs `draw` (the area onto the window) and hands the present to the compositor's thread, which
  // waits for the frame that takes it and reports the refresh that showed it: the one the
  // compositor says showed its frame (qpcFrameDisplayed) when the system tells it, else the latest
  // refresh when DwmFlush returned; never one before the draw began. Without a refresh (given_up,
  // mode "unreported") when that is not known: DwmFlush late or still out from an earlier present,
  // back before a refresh, failed, or the compositor stopped. Returns at once.
  void Present(const std::function<void()>& draw);
  // The reports since the last call, exactly one for each present, in the order of the presents;
  // once Stopped says so, those of every present handed over so far.
  std::vector<PresentReport> TakeReports();
  // Why presenting on the compositor's frame ended for the session (empty: it goes on).
  std::string Stopped() const;

 private:
  struct Impl;
  explicit Compositor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
