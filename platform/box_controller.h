// The error box's behaviour, the same on every system: one box up at a time (the others wait for
// its dismissal, in order), which keys and which click dismiss it, and where the keys go while it
// is up. The one owner of "a box is up": a backend keeps one controller, and no key reaches the
// application while a box is up.
//
// A backend that draws its own box (X11, headless, a browser) hands the controller every key (its
// code from the key table, platform/keys.h, and whether it came to the box or to the stimulus
// window) and every press and release of the pointer's main button in the box (in the box's own
// pixels, as platform/message_box.h lays it out); the controller says what became of it. A backend
// that shows the system's own box (Windows) asks the controller for the queue and the keys to the
// window, and tells it when the system's box closed: the system's box takes its own keys.
#pragma once

#include <deque>
#include <string>

#include "platform/types.h"

namespace platform {

struct BoxTexts {
  std::string caption_cp932;
  std::string message_cp932;
};

class BoxController {
 public:
  // What became of an input.
  enum class Outcome {
    Window,     // no box is up: the input is the window's (a key goes to the application)
    Taken,      // the box took it, and it stays up
    Dismissed,  // the box took it and is dismissed: a BoxDismissed event; the next box (if any) is up now
  };
  // Where a key came to.
  enum class KeyTarget { Box, Window };

  // A box asked for. True: it is up now (the backend shows it); false: it waits for the one up.
  bool Open(BoxTexts texts);
  bool Up() const { return !boxes_.empty(); }
  // The box up (only while Up()).
  const BoxTexts& Current() const { return boxes_.front(); }

  // A key pressed (auto-repeats included). While a box is up every key is the box's: in the box,
  // Enter, Space and Escape dismiss it (as OK, and the system's box's Escape); keys that came to
  // the stimulus window meanwhile are dropped, since the box keeps the focus.
  Outcome Key(Word code, KeyTarget target);
  // The pointer's main button pressed or released at (x, y); `ok_button` is the OK button in the
  // same pixels (the box's own, or the screen's: MessageBoxOnScreen::OkOnScreen). A release on OK after a press on OK dismisses the box, as a button does.
  Outcome Press(int x, int y, Rect ok_button);
  Outcome Release(int x, int y, Rect ok_button);
  // The box closed by the system or the user's window manager (its close button, the system's own box).
  Outcome Close();

 private:
  Outcome Dismiss();

  std::deque<BoxTexts> boxes_;  // the front one is up
  bool pressed_on_ok_ = false;
};

}  // namespace platform
