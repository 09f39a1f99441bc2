// Shared texts and window operations of the presentation programs.
#include "shell/stimulus_window.h"

namespace shell {

// Holds the start and end texts as escaped cp932 bytes, so the source file's own encoding cannot
// change them, and the window's cover and clearing rectangles.
const std::string kStartMessage =
    "Enter"
    "\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8e\xc0\x8c\xb1\x82\xaa\x8e\x6e\x82\xdc\x82\xe8\x82\xdc\x82\xb7";
const std::string kEndLine1 = "\x81\x40\x81\x40\x8e\xc0\x8c\xb1\x82\xaa\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
const std::string kEndLine2 =
    "\x8e\xc0\x8c\xb1\x8e\xd2\x82\xcc\x8e\x77\x8e\xa6\x82\xf0\x82\xa8\x91\xd2\x82\xbf\x89\xba\x82\xb3\x82\xa2";

// On a 1024 × 768 screen the window becomes 1034 × 778, reaching from −5 to 1029 across.
void ScreenCover(platform::TForm& form) {
  form.SetLeft(-5);
  form.SetTop(-5);
  form.SetWidth(form.Screen.Width + 10);
  form.SetHeight(form.Screen.Height + 10);
}

// Depends on the window's current place: after ScreenCover the rectangle starts at (−5, −5), not
// at the canvas origin.
void ClearFromPlace(platform::TForm& form) {
  form.Canvas.Rectangle(form.Left(), form.Top(), form.Width(), form.Height());
}

void ClearClient(platform::TForm& form) { form.Canvas.Rectangle(0, 0, form.Width(), form.Height()); }

}  // namespace shell
