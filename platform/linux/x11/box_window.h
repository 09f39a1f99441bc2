// The error box as a window of its own over the stimulus window: drawn by the platform
// (platform/message_box) with its own text face, opened for its first box, centred on the screen,
// in front with the focus. Which box is up, what dismisses it and where keys go meanwhile are the
// backend's BoxController's; this is the window alone.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>

#include "platform/box_controller.h"
#include "platform/message_box.h"
#include "platform/types.h"

namespace platform {

class TextRenderer;

class BoxWindow {
 public:
  BoxWindow();
  ~BoxWindow();  // the window closed, if open (the owner closes it before SDL goes: Close)
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;

  bool Open() const { return up_.has_value(); }
  // Draws the box with `texts`, opens its window on `screen`, modal for `parent`, in front with
  // the focus, and puts the picture up.
  void Show(const BoxTexts& texts, const TScreen& screen, SDL_Window* parent);
  // Brings the box's window to the front with the focus (a box opened while the window was hidden).
  void Focus();
  void Close();
  // An expose of X window `xwindow`: the box's part put up again when it is the box's.
  void Exposed(::Window xwindow, Rect area);
  // Whether SDL's window `window_id` is the box's (false with no box up).
  bool Is(Uint32 window_id) const;
  // The OK button in the box window's own pixels (a click comes in them).
  Rect OkButton() const;

 private:
  struct Up {
    MessageBoxOnScreen layout;
    SDL_Window* window = nullptr;
    ::Window xwindow = 0;
  };
  std::unique_ptr<TextRenderer> text_;
  std::optional<Up> up_;
};

}  // namespace platform
