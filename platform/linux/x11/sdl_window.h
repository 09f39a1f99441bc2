// An SDL window's X side and its pixels: what the stimulus window, the error box's window and
// presenting at once share.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

// The X window and the X connection of an SDL window on X11 (0 and null on another system).
::Window XWindowOf(SDL_Window* window);
Display* XDisplayOf(SDL_Window* window);

// Copies `area` of `src` (0x00RRGGBB) into the window's surface and updates that part on screen.
void CopyToWindow(SDL_Window* window, const Surface& src, Rect area);

}  // namespace platform
