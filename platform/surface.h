// The pixel buffer that everything is drawn into: one 32-bit 0x00RRGGBB value per screen pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "platform/pixel_memory.h"
#include "platform/types.h"

namespace platform {

struct Surface {
  Surface() = default;
  Surface(int w, int h, TColor fill = clBlack)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  int width = 0;
  int height = 0;
  std::vector<std::uint32_t, PixelAllocator<std::uint32_t>> pixels;

  Rect Bounds() const { return Rect{0, 0, width, height}; }
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  const std::uint32_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  TColor At(int x, int y) const { return Row(y)[x]; }
  // Fills r, clipped to the surface.
  void Fill(Rect r, TColor c) {
    r = r.Intersect(Bounds());
    if (r.Empty()) return;
    const auto n = static_cast<std::size_t>(r.Right - r.Left);
    for (int y = r.Top; y < r.Bottom; ++y) {
      if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
        // wmemset stores 32-bit values with the C library's vector code, whatever the optimisation
        // level (where wchar_t has 32 bits: not on Windows).
        std::wmemset(reinterpret_cast<wchar_t*>(Row(y) + r.Left), static_cast<wchar_t>(c), n);
      } else {
        std::fill_n(Row(y) + r.Left, n, c);
      }
    }
  }
};

}  // namespace platform
