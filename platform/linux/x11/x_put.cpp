// The canvas's pixels through the X connection.
#include "platform/linux/x11/x_put.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {
namespace {

// The most a band of an image sent with one XPutImage holds: Xlib copies a band narrower than the
// surface into a buffer of its own, which it keeps at the size of the largest band it ever sent.
constexpr std::size_t kBandBytes = 256 * 1024;

}  // namespace

Visual* CanvasVisual(Display* display, ::Window window, std::string* why) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    if (why != nullptr) *why = "no such window";
    return nullptr;
  }
  Visual* visual = attributes.visual;
  // SDL gives its windows a DirectColor visual where there is one (for gamma ramps); the pixel
  // values are the same 0xRRGGBB as the canvas holds.
  if (attributes.depth == 24 && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
      visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF) {
    return visual;
  }
  if (why != nullptr) {
    *why = "the window's visual (depth " + std::to_string(attributes.depth) + ", class " +
           std::to_string(visual->c_class) + ", masks " + std::to_string(visual->red_mask) + " " +
           std::to_string(visual->green_mask) + " " + std::to_string(visual->blue_mask) +
           ") is not 24-bit 0xRRGGBB TrueColor or DirectColor";
  }
  return nullptr;
}

void PutThroughConnection(Display* display, GC gc, Drawable drawable, const Surface& surface, Rect area) {
  area = area.Intersect(surface.Bounds());
  if (area.Empty()) return;
  XImage image{};
  image.width = surface.width;
  image.height = surface.height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(surface.Row(0)));
  image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = 24;
  image.bytes_per_line = surface.width * 4;
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0x00FF00;
  image.blue_mask = 0x0000FF;
  if (!XInitImage(&image)) return;
  const int w = area.Right - area.Left;
  const int band = std::max(1, static_cast<int>(kBandBytes / (static_cast<std::size_t>(w) * 4)));
  // The colour every pixel of row y of the area has, if there is one.
  auto plain = [&](int y) -> std::optional<std::uint32_t> {
    const std::uint32_t* row = surface.Row(y) + area.Left;
    return std::all_of(row, row + w, [&](std::uint32_t p) { return p == row[0]; }) ? std::optional(row[0]) : std::nullopt;
  };
  for (int y = area.Top; y < area.Bottom;) {
    int end = y + 1;
    if (const auto colour = plain(y)) {
      while (end < area.Bottom && plain(end) == colour) ++end;
      XSetForeground(display, gc, *colour);
      XFillRectangle(display, drawable, gc, area.Left, y, static_cast<unsigned>(w), static_cast<unsigned>(end - y));
    } else {
      while (end < area.Bottom && end - y < band && !plain(end)) ++end;
      XPutImage(display, drawable, gc, &image, area.Left, y, area.Left, y, static_cast<unsigned>(w),
                static_cast<unsigned>(end - y));
    }
    y = end;
  }
}

}  // namespace platform
