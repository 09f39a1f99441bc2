// The X11 backend, the real screen on Linux: a window on X11 (created through SDL2) that covers the display, and our
// own error box as a second window.
//
// Implemented: the screen's size (SDL's desktop mode) and pixels per inch (Xft.dpi, else 96); a
// borderless window above the others, asked to be full screen before it is mapped; the window's
// exposes as repaints (a burst folded into one); key presses and auto-repeats as virtual keys;
// the window's close and SIGINT/SIGTERM as the quit request; waits on the X connection with
// ppoll (SDL's own waits race with destroying a window); presenting exactly the area given, into
// the window's shared image; the mouse pointer hidden over the window and shown over a box; the
// error box drawn by this backend (platform/message_box) with its own text face, its keys, click
// and queue the BoxController's (Enter, Space, Escape, a click on OK or its close dismiss it; no
// key reaches the window while it is up); keys coded by the key table (platform/keys.h) from
// SDL's key names.
// Each present on the display's refresh with the X Present extension (linux/x11/present_path.h):
// at the refresh the application's plan gives it, two pixmaps taken in turn, never waited for:
// its completion comes later as a Shown event with the server's count and time (one not reported
// within 200 ms as unreported); every refresh reported as a Refresh event while the program
// waits (one PresentNotifyMSC after another); one note on stderr when the reports are not exact;
// the window asks not to be composited (and SDL's image of the window is never made). Without
// Present or XFIXES on the server, on a screen that is not 24-bit 0xRRGGBB, or with
// `present_immediately`, presents go out at once through SDL's shared image, and a note says why.
// Not implemented: following display changes after start (the screen is read once); moving the
// window with the form (it covers the screen; the application clips to the form); flips (presents
// are copies, see present_path.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform {

class X11Backend : public Backend {
 public:
  // Opens the X display; throws std::runtime_error when there is none. With
  // `present_immediately`, presents go out at once, never on the display's refresh.
  explicit X11Backend(bool present_immediately = false);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  TScreen Screen() const override;
  const Clock& Time() const override;
  SteadyClock::duration WakeLateness() const override;
  void OpenWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  std::optional<Event> WaitEvent(std::optional<TimePoint> wake) override;
  SteadyClock::duration DrawBudget() const override;
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override;
  std::string PresentSource() const override;
  std::optional<FrameDuration> NominalRefresh() const override;
  void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) override;
  std::string KeyTimeSource() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
