// Says whether the mouse pointer can be seen where it is now: "visible" when the cursor image the
// X server shows there has any pixel that is not fully transparent, "hidden" otherwise.
//
// usage: cursor_probe
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cursor_probe: cannot open the X display\n");
    return 2;
  }
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) {
    std::fprintf(stderr, "cursor_probe: the X server has no XFIXES\n");
    return 2;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) {
    std::fprintf(stderr, "cursor_probe: no cursor image\n");
    return 2;
  }
  bool visible = false;
  const unsigned long pixels = static_cast<unsigned long>(image->width) * image->height;
  for (unsigned long i = 0; i < pixels; ++i) {
    if ((image->pixels[i] >> 24) != 0) visible = true;  // ARGB: alpha in the top byte
  }
  std::printf("%s %ux%u\n", visible ? "visible" : "hidden", image->width, image->height);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
