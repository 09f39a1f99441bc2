// An SDL window's X side and its pixels.
#include "platform/linux/x11/sdl_window.h"

#include <SDL_syswm.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

::Window XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version in this struct to know which layout the caller was built with, so it
  // must be set before the query, which otherwise fails.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// The connection returned is SDL's own: callers borrow it and must not close it.
Display* XDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

void CopyToWindow(SDL_Window* window, const Surface& src, Rect area) {
  SDL_Surface* dst = SDL_GetWindowSurface(window);  // re-created by SDL when it was invalidated
  if (dst == nullptr) throw std::runtime_error(std::string("cannot draw to the window: ") + SDL_GetError());
  // Clipped to both images, since their sizes may differ; every offset below relies on this to
  // stay inside their pixels.
  area = area.Intersect(src.Bounds()).Intersect(Rect{0, 0, dst->w, dst->h});
  if (area.Empty()) return;
  const int w = area.Right - area.Left, h = area.Bottom - area.Top;
  if (SDL_MUSTLOCK(dst)) SDL_LockSurface(dst);
  auto* dst_origin = static_cast<std::uint8_t*>(dst->pixels) + static_cast<std::ptrdiff_t>(area.Top) * dst->pitch;
  const std::uint32_t* src_origin = src.Row(area.Top) + area.Left;
  const int src_pitch = src.width * 4;
  const Uint32 format = dst->format->format;
  // Both formats keep red, green and blue in the same bits as the source, so rows are copied
  // unconverted, top byte included.
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    for (int y = 0; y < h; ++y) {
      // The destination steps in bytes by its pitch, which may include padding, the source in
      // whole pixels: with Left 10, a row starts 40 bytes in.
      std::memcpy(dst_origin + static_cast<std::ptrdiff_t>(y) * dst->pitch + area.Left * 4,
                  src_origin + static_cast<std::ptrdiff_t>(y) * src.width, static_cast<std::size_t>(w) * 4);
    }
  } else {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, src_origin, src_pitch, format,
                      dst_origin + area.Left * dst->format->BytesPerPixel, dst->pitch);
  }
  if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  // The clipped area, already in window coordinates.
  const SDL_Rect rect{area.Left, area.Top, w, h};
  if (SDL_UpdateWindowSurfaceRects(window, &rect, 1) != 0) {
    throw std::runtime_error(std::string("cannot update the window: ") + SDL_GetError());
  }
}

}  // namespace platform
