// The backend for the real screen on Linux: an SDL2 window on X11 that covers the display, and our
// own error box as a second window.
//
// Implemented: the screen's size (SDL's desktop mode) and pixels per inch (Xft.dpi, else 96); a
// borderless window above the others, asked to be full screen before it is mapped; the window's
// exposes as repaints (a burst folded into one); key presses and auto-repeats as virtual keys;
// the window's close and SIGINT/SIGTERM as the quit request; waits on the X connection with
// ppoll (SDL's own waits race with destroying a window); presenting exactly the area given, into
// the window's shared image; the mouse pointer hidden over the window and shown over a box; the
// error box drawn by this backend (platform/message_box) with its own text face, dismissed by
// Enter, Space, Escape, a click on OK or its close, keys in it never reaching the window.
// Each present on the display's refresh with the X Present extension (linux/x11/present_path.h):
// at the refresh planned for it (FrameFor) or the next one, waited for, reported with the
// server's count and time; the refresh followed while the program waits (one PresentNotifyMSC
// after another), its grid and period from the recent reports; one note on stderr when those are
// not exact; a step handed over half a refresh earlier than drawing needs; the window asks not to be
// composited. Without Present, XFIXES or MIT-SHM on the server, or with `present_immediately`,
// presents go out at once through SDL's shared image, and a note says why.
// Not implemented: following display changes after start (the screen is read once); moving the
// window with the form (it covers the screen; the application clips to the form); flips (presents
// are copies, see present_path.h); a second box while one is up (the application opens them one
// at a time; a second would replace the first).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform {

class SdlBackend : public Backend {
 public:
  // Opens the X display; throws std::runtime_error when there is none. With
  // `present_immediately`, presents go out at once, never on the display's refresh.
  explicit SdlBackend(bool present_immediately = false);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  TScreen Screen() const override;
  const Clock& Time() const override;
  SteadyClock::duration WakeLateness() const override;
  void CreateWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  std::optional<Event> WaitEvent(std::optional<TimePoint> wake) override;
  std::optional<Frame> FrameFor(TimePoint deadline) override;
  SteadyClock::duration DrawBudget() const override;
  std::optional<PresentReport> Present(const Surface& surface, Rect area, std::optional<Frame> frame) override;
  std::string PresentSource() const override;
  void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) override;
  std::string KeyTimeSource() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
