// The error box's picture: caption bar, stop sign, message and OK button laid out for the text
// and drawn into a Surface, the same for the real window and the headless screen.
#pragma once

#include <string_view>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

class TextRenderer;

inline constexpr TColor kMessageBoxFace = clBtnFace;
inline constexpr TColor kMessageBoxCaptionBar = RGB(10, 36, 106);
inline constexpr TColor kMessageBoxText = clBlack;
inline constexpr TColor kMessageBoxStopRed = RGB(200, 16, 16);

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

}  // namespace platform
