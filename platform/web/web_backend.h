// The backend in a browser: the page's canvas, its animation frames and its keys, through the page's
// host object (web/page/host.js, `Module.stimulus`).
//
// Implemented: the screen as the canvas's size in device pixels (the page's size times
// devicePixelRatio) and 96 pixels per inch times devicePixelRatio; a clock on performance.now();
// WaitEvent taking what the page has queued (a program never waits: the page calls its turns; a
// module whose loop blocks, the contract's runner, gives the page back to the browser until the
// wake or an event, page_wait.h); keys from `keydown` with the event's own timeStamp, as
// virtual keys; the page shown again after it was hidden (another tab or window) or after the gate
// was passed again as a repaint of the whole screen; each animation frame as a Refresh (its count
// from the timestamps); each present drawn into the canvas in the animation frame before the
// refresh planned for it and reported (Shown) with the timestamp of the frame after the one it was
// drawn in (the first the compositor can show it in); keys coded by the key table (platform/keys.h)
// from the keydown's keyCode, which the browsers number as the Windows virtual keys; the error box
// (platform/message_box) drawn centred in the canvas, its keys, the pointer's button on it and its
// queue decided by the box controller (platform/box_controller.h) from the page's events, the area
// it covered repainted after it.
// Not implemented: following a change of the page's size after start (read once, as the desktop
// reads the screen once); the pointer (the page hides it over the canvas).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform {

class WebBackend : public Backend {
 public:
  // With `present_immediately`, presents are drawn at once rather than in their planned frame.
  explicit WebBackend(bool present_immediately = false);
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  TScreen Screen() const override;
  const Clock& Time() const override;
  SteadyClock::duration WakeLateness() const override;
  void OpenWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  std::optional<Event> WaitEvent(std::optional<TimePoint> wake) override;
  SteadyClock::duration DrawBudget() const override;
  int DrawAheadRefreshes() const override;
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override;
  std::string PresentSource() const override;
  bool ReportsTheScreen() const override { return false; }
  void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) override;
  std::string KeyTimeSource() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
