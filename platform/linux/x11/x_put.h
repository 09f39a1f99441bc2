// Putting the canvas's pixels into a window or a pixmap through the X connection (no shared
// memory): what the present path does without MIT-SHM and with the first present of the whole
// screen, and what presenting at once does with its first one.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

// The window's visual where its pixels are the canvas's own (24-bit, 0xRRGGBB, TrueColor or
// DirectColor); else null, and `why` says what they are.
Visual* CanvasVisual(Display* display, ::Window window, std::string* why);

// Sends `area` (within both) of `surface` into `drawable`: rows of one colour as rectangles the
// server fills, the others as images in bands of a few hundred KB. A screen of text on a plain
// ground is mostly rows of one colour, so a whole screen goes in a fraction of its size, and
// nothing waits for the server's first read of a screen-sized shared image (its pages' first touch:
// tens of ms at 1920 × 1080). Uses `gc`'s foreground.
void PutThroughConnection(Display* display, GC gc, Drawable drawable, const Surface& surface, Rect area);

}  // namespace platform
