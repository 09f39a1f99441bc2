// What a window system must provide to the application: the screen, a clock, the stimulus window,
// its events, presenting what the application says changed, and the error box. The application
// drives the backend; a backend never reaches back into the application's objects. One
// implementation per system (platform/linux/x11, platform/win32), and one with a virtual screen
// and clock for tests (platform/headless).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/frame_schedule.h"
#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

class TextRenderer;

enum class EventKind {
  Deadline,      // the timer's next tick is due (made by the application's loop, never by a backend)
  Key,           // a key press (or auto-repeat) in the stimulus window
  Repaint,       // (part of) the stimulus window must be repainted: the screen lost what it showed there
  BoxDismissed,  // the error box was closed by the user
  Quit,          // the window system asks the program to end
};

struct Event {
  EventKind kind = EventKind::Deadline;
  Word key = 0;  // Key: virtual-key code (Enter 13, Escape 27, others as their own codes)
  Rect area;     // Repaint: the part to repaint, in screen pixels
  // Key: when the window system took the key, on the backend's clock (none: not known, the
  // application takes the time it handles the key).
  std::optional<TimePoint> at;
};

// How a present reached the screen, as a backend that presents on the display's refresh was told.
struct PresentReport {
  TimePoint shown;                // when the refresh that showed it happened, on Time()'s clock
  std::uint64_t frame = 0;        // that refresh's count
  std::uint64_t frames_late = 0;  // refreshes after the one planned for it (0: on its frame)
  std::string mode;               // how the system put it there: copy, flip, compositor, skip, ...
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Full size of the primary display and its pixels per inch, read once at start.
  virtual TScreen Screen() const = 0;
  // The clock that deadlines are kept by.
  virtual const Clock& Time() const = 0;
  // How late WaitEvent may wake up after the time it was given, at worst in ordinary running: the
  // application waits until this long before a deadline and polls from there on. Under 2 ms.
  virtual SteadyClock::duration WakeLateness() const = 0;

  // Creates the stimulus window, hidden: borderless, above other windows, covering the screen.
  virtual void CreateWindow(const std::string& caption_utf8) = 0;
  // Shows the window and gives it the keyboard focus. Exactly one Repaint of the whole screen
  // follows as the next window event.
  virtual void ShowWindow() = 0;

  // Returns the next event of the window system; nullopt once `wake` has come without one (at once
  // when it has passed already: a poll). Without `wake`, waits for an event; it may also return
  // nullopt early, when the system wakes it for nothing.
  virtual std::optional<Event> WaitEvent(std::optional<TimePoint> wake) = 0;

  // Presenting on the display's refresh: the refresh a step due at `deadline` belongs on (the one
  // nearest the deadline, never more than half a refresh before it) and when it comes. nullopt
  // when this backend presents at once, or does not know the display's refresh yet.
  virtual std::optional<Frame> FrameFor(TimePoint /*deadline*/) { return std::nullopt; }
  // How long before its refresh a step must be drawn and handed over to reach that refresh: the
  // application runs a step's handler this much before the refresh (or at its deadline, if later).
  virtual SteadyClock::duration DrawBudget() const { return SteadyClock::duration::zero(); }

  // Puts `area` of the canvas surface (screen pixels, same size as the screen) on the screen:
  // exactly that area, as the application decided. `frame`: the refresh planned for it (from
  // FrameFor; none: the next one). Returns how it was shown when the backend knows it (it
  // presented on the display's refresh and was told which); nullopt when it does not (the pixels
  // went out at once; the application takes the time it returned).
  virtual std::optional<PresentReport> Present(const Surface& surface, Rect area, std::optional<Frame> frame) = 0;
  // How presents reach the screen, for the session's facts: "at once", or the refresh path and
  // what is known of the display's refresh.
  virtual std::string PresentSource() const { return "at once (the time the present returned)"; }

  // Opens the error box over the stimulus window and returns at once; the user's dismissal
  // arrives as a BoxDismissed event. Key events meanwhile belong to the box, not the window. The
  // application opens one box at a time.
  virtual void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) = 0;

  // Where the key times come from (for the session record): the window system's own event time,
  // or when the program took the key.
  virtual std::string KeyTimeSource() const { return "when the program took the key from its queue"; }

  // The canvas the form draws with, into `surface` (the screen's pixels) with `text`.
  virtual std::unique_ptr<TCanvas> MakeCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch) {
    return std::make_unique<TCanvas>(surface, text, pixels_per_inch);
  }
};

}  // namespace platform
