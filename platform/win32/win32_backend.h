// The backend for the real screen on Windows: a top-most pop-up window over the primary monitor,
// drawn with SetDIBitsToDevice, waits on a high-resolution waitable timer, and the system's
// message box shown from a helper thread.
//
// Implemented: DPI awareness (per-monitor v2 where the system has it); the screen's size and
// pixels per inch; WM_PAINT areas as repaints (a burst folded into one); WM_KEYDOWN /
// WM_SYSKEYDOWN virtual keys (auto-repeats included) as keys (KeyFromVirtualKey, platform/keys.h),
// none while a box is up (BoxController, which also queues the boxes); WM_CLOSE and WM_QUIT as the quit
// request; presenting exactly the area given; the mouse pointer hidden over the window; the
// system's error box (MessageBoxW, stop icon, top-most) on its own thread, the window giving up
// its top-most place while it is up and taking the keys back after it.
// Presenting on the desktop compositor's frame (win32/compositor.h): Present draws a step's area
// when the application hands it over and returns at once; one for a refresh more than one ahead
// of the compositor's is held back (a copy of its pixels) until the refresh before its own has
// come, and drawn then (by WaitEvent, or the next Present). The compositor's thread waits for the
// frame that takes each (DwmFlush, at most two refreshes), and its report comes back to the
// window's thread as a Shown event. The compositor's latest refresh is reported as a Refresh
// event while the program waits. Without the compositor (dwmapi.dll missing, composition off, its
// calls failing) a present goes out at once, and PresentSource says why; a DwmFlush that has not
// returned within two refreshes leaves its present reported without a refresh, and the next ones
// so until it returns, and one that fails, or has not returned for a second, ends the
// compositor's frame for the session (the presents from then on at once).
// Not implemented: following display changes after start (the screen and the refresh period are
// read by the compositor's calls, the rest once); moving the window with the form (it covers the
// whole primary monitor; the application clips to the form).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform {

class Win32Backend : public Backend {
 public:
  // `present_immediately`: presents go out at once, never on the compositor's frame (SetDIBitsToDevice
  // and GdiFlush, and no report).
  explicit Win32Backend(bool present_immediately = false);
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  TScreen Screen() const override;
  const Clock& Time() const override;
  SteadyClock::duration WakeLateness() const override;
  void OpenWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  std::optional<Event> WaitEvent(std::optional<TimePoint> wake) override;
  SteadyClock::duration DrawBudget() const override;
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override;
  std::string PresentSource() const override;
  void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
