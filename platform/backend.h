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

// How a present reached the screen, as the display told the backend.
struct PresentReport {
  // The refresh that showed it: its count and when it happened, on the backend's clock. None: no
  // report came (the backend gave up waiting for it; the present counts as shown when it did).
  std::optional<Frame> refresh;
  TimePoint given_up;  // without `refresh`: when the backend gave up
  std::string mode;    // how the system put it there: copy, flip, compositor, skip, unreported
};

enum class EventKind {
  Key,           // a key press (or auto-repeat) in the stimulus window
  Repaint,       // (part of) the stimulus window must be repainted: the screen lost what it showed there
  BoxDismissed,  // the error box was closed by the user
  Quit,          // the window system asks the program to end
  Refresh,       // the display reported a refresh (`refresh`): what the refresh plan is kept by
  Shown,         // a present that Present said would be reported was shown (`shown`)
};

struct Event {
  EventKind kind = EventKind::Key;
  Word key = 0;  // Key: its code in the key table (platform/keys.h: Enter 13, Escape 27, ...)
  Rect area;     // Repaint: the part to repaint, in screen pixels
  // Key: when the window system took the key, on the backend's clock (none: not known, the
  // application takes the time it handles the key).
  std::optional<TimePoint> at;
  Frame refresh;        // Refresh: the refresh's count and time, on the backend's clock
  PresentReport shown;  // Shown

  // An event of `kind` with nothing else told.
  static Event Of(EventKind kind) {
    Event e;
    e.kind = kind;
    return e;
  }
};

// Whether a present's report follows: never (the pixels went out at once, or the backend cannot
// tell when they were shown), or later, as exactly one Shown event (presents are reported in the
// order they were made).
enum class PresentReporting { Never, Later };

class Backend {
 public:
  virtual ~Backend() = default;

  // Full size of the primary display and its pixels per inch, read once at start.
  virtual TScreen Screen() const = 0;
  // The backend's clock: the one deadlines, key times and the display's reports are on (the form's
  // timer counts by the application's TimerClock, built on it).
  virtual const Clock& Time() const = 0;
  // How late WaitEvent may wake up after the time it was given, at worst in ordinary running: the
  // application waits until this long before a deadline and polls from there on. Under 2 ms.
  virtual SteadyClock::duration WakeLateness() const = 0;

  // Creates the stimulus window, hidden: borderless, above other windows, covering the screen.
  virtual void OpenWindow(const std::string& caption_utf8) = 0;
  // Shows the window and gives it the keyboard focus. Exactly one Repaint of the whole screen
  // follows as the next window event.
  virtual void ShowWindow() = 0;

  // Returns the next event of the window system; nullopt once `wake` has come without one (at once
  // when it has passed already: a poll). Without `wake`, waits for an event; it may also return
  // nullopt early, when the system wakes it for nothing. A backend whose system owns the loop (it
  // cannot block) is only ever polled: the system calls Application::Turn and waits itself, until
  // Application::NextWake or an event.
  virtual std::optional<Event> WaitEvent(std::optional<TimePoint> wake) = 0;

  // How long before its refresh a step must be drawn and handed over to reach it: the handler's
  // drawing plus handing the area to the system (the refresh plan adds its lead, FramePlan).
  virtual SteadyClock::duration DrawBudget() const { return SteadyClock::duration::zero(); }
  // Whole refreshes before that a step is handed over besides, counted on the display's refresh as
  // the core's plan has it (a page draws a step in the animation frame before the one that shows
  // it: 1). A backend keeps no refresh period of its own for this.
  virtual int DrawAheadRefreshes() const { return 0; }

  // Puts `area` of the canvas surface (screen pixels, same size as the screen) on the screen:
  // exactly that area, as the application decided, at refresh `refresh` (its count, as the
  // display's reports number them; none, or one that has passed: as soon as it can). Never waits
  // for the display: says whether a Shown event will report it.
  virtual PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) = 0;
  // How presents reach the screen, for the session's facts: "at once", or the refresh path and
  // what is known of the display's refresh.
  virtual std::string PresentSource() const { return "at once (the time the present returned)"; }
  // The display mode's refresh period, when the system tells it: what the rate of the display's
  // reports is held to before their times are called exact (none: not known).
  virtual std::optional<FrameDuration> NominalRefresh() const { return std::nullopt; }
  // Whether a Shown report's refresh is the one that put the present on the screen (a display's
  // own report), or only the frame it was handed over in: a browser's page knows the animation
  // frame it drew a present in, not the frame its compositor put on the screen.
  virtual bool ReportsTheScreen() const { return true; }

  // Opens the error box over the stimulus window and returns at once; the user's dismissal
  // arrives as a BoxDismissed event. One box is up at a time: one asked for while another is up
  // waits for its dismissal. While a box is up no Key event comes: the keys are the box's. What
  // dismisses it and the "box is up" state are the BoxController's (platform/box_controller.h).
  virtual void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) = 0;

  // Where the key times come from (for the session record): the window system's own event time,
  // or when the program took the key.
  virtual std::string KeyTimeSource() const { return "when the program took the key from its queue"; }

  // The canvas the form draws with, into `surface` (the screen's pixels) with `text`. A seam for the
  // tests only: the headless backend's canvas records each drawing operation; every system's
  // backend draws with the plain canvas.
  virtual std::unique_ptr<TCanvas> MakeCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch) {
    return std::make_unique<TCanvas>(surface, text, pixels_per_inch);
  }
};

}  // namespace platform
