// The error box's picture: caption bar, stop sign, message and OK button laid out for the text
// and drawn into a Surface, the same for the real window and the headless screen.
#pragma once

#include <string_view>
#include <utility>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

class TextRenderer;

inline constexpr TColor kMessageBoxFace = clBtnFace;
inline constexpr TColor kMessageBoxCaptionBar = RgbColor(10, 36, 106);
inline constexpr TColor kMessageBoxText = clBlack;
inline constexpr TColor kMessageBoxStopRed = RgbColor(200, 16, 16);

struct MessageBoxImage {
  Surface pixels;  // the whole box at its own size
  Rect ok_button;  // in the box's own pixels, for hit-testing clicks
};

// Draws a box with the caption in its title bar and the message (split into lines at LF) beside
// a stop sign, sized to the texts, in 9-point type for the given pixels per inch.
MessageBoxImage DrawMessageBox(TextRenderer& text, int pixels_per_inch, std::string_view caption_cp932,
                               std::string_view message_cp932);

// Where a box of the given size sits when centred on a screen of the given size.
Rect CentredOnScreen(int box_width, int box_height, int screen_width, int screen_height);

// The box laid out on a screen: what a system that draws the box shows, where, and where its OK
// button takes a click; what the tests press.
struct MessageBoxOnScreen {
  MessageBoxImage image;  // the box's picture, its OK button in its own pixels
  Rect place;             // the box on the screen
  // The OK button in the screen's pixels.
  Rect OkOnScreen() const;
  // The OK button's centre in the screen's pixels (a click that dismisses the box).
  std::pair<int, int> OkCentreOnScreen() const;
};

// The box with these texts on `screen`: drawn for its pixels per inch (DrawMessageBox) and
// centred on it (CentredOnScreen).
MessageBoxOnScreen LayOutMessageBox(TextRenderer& text, const TScreen& screen, std::string_view caption_cp932,
                                    std::string_view message_cp932);

}  // namespace platform
