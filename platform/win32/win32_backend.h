// The backend for the real screen on Windows: a top-most pop-up window over the primary monitor,
// drawn with SetDIBitsToDevice, deadlines kept by a high-resolution waitable timer and a short
// spin, and the system's message box shown from a helper thread.
//
// Does: DPI awareness (per-monitor v2 where the system has it), pixels per inch from the screen,
// WM_PAINT areas as repaints, WM_KEYDOWN / WM_SYSKEYDOWN virtual keys (auto-repeats included) as
// keys, WM_CLOSE as the quit request, the mouse pointer hidden over the window.
// Does not: follow display changes after start (the screen is read once), or move the window
// with the form (it covers the whole primary monitor; the application clips to the form).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform {

class Win32Backend : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  ScreenMetrics Screen() const override;
  TimePoint Now() override;
  void CreateWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  Event WaitEvent(std::optional<TimePoint> deadline) override;
  void Present(const Surface& surface, Rect area) override;
  void ShowMessageBox(TextRenderer& text, const std::string& caption_cp932,
                      const std::string& message_cp932) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
