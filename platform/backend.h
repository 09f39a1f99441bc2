// What a window system must provide to the application: screen metrics, a clock, the stimulus
// window, its events, presenting the canvas, and the error box. One implementation drives a real
// X11 window (platform/linux/x11), another a virtual screen and clock for tests (platform/headless).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

class TextRenderer;

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct ScreenMetrics {
  int Width = 1024;
  int Height = 768;
  int PixelsPerInch = 96;
};

enum class EventKind {
  Deadline,      // the deadline passed to WaitEvent was reached
  Key,           // a key press (or auto-repeat) in the stimulus window
  Repaint,       // (part of) the stimulus window must be repainted
  BoxDismissed,  // the error box was closed by the user
  Quit,          // the window system asks the program to end
};

struct Event {
  EventKind kind = EventKind::Deadline;
  Word key = 0;  // Key: virtual-key code (Enter 13, Escape 27, others as their own codes)
  Rect area;     // Repaint: the part to repaint, in screen pixels
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Full size of the primary display and its pixels per inch, read once at start.
  virtual ScreenMetrics Screen() const = 0;
  virtual TimePoint Now() = 0;

  // Creates the stimulus window, hidden: borderless, above other windows, covering the screen.
  virtual void CreateWindow(const std::string& caption_utf8) = 0;
  // Shows the window and gives it the keyboard focus. Exactly one Repaint of the whole screen
  // follows as the next window event.
  virtual void ShowWindow() = 0;

  // Returns the next event, or a Deadline event once `deadline` is reached (never before it; as
  // close after it as the system allows). Without a deadline, waits for an event.
  virtual Event WaitEvent(std::optional<TimePoint> deadline) = 0;

  // Copies `area` of the canvas surface (screen pixels, same size as the screen) to the window.
  virtual void Present(const Surface& surface, Rect area) = 0;

  // Opens the error box over the stimulus window and returns at once; the user's dismissal
  // arrives as a BoxDismissed event. Key events meanwhile belong to the box, not the window.
  virtual void ShowMessageBox(TextRenderer& text, const std::string& caption_cp932,
                              const std::string& message_cp932) = 0;
};

}  // namespace platform
