// Basic value types of the platform: colours, key codes, font styles, rectangles.
#pragma once

#include <cstdint>

namespace platform {

// A colour as 0x00RRGGBB.
using TColor = std::uint32_t;

constexpr TColor RgbColor(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }
constexpr unsigned RedOf(TColor c) { return (c >> 16) & 0xFF; }
constexpr unsigned GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(TColor c) { return c & 0xFF; }

constexpr TColor clBlack = RgbColor(0, 0, 0);
constexpr TColor clMaroon = RgbColor(128, 0, 0);
constexpr TColor clYellow = RgbColor(255, 255, 0);
constexpr TColor clWhite = RgbColor(255, 255, 255);
// The system's button-face colour: the window's own background.
constexpr TColor clBtnFace = RgbColor(240, 240, 240);

// A key's code as the handlers see it (the key table, platform/keys.h: kKeyEnter 13, kKeyEscape 27, ...).
using Word = std::uint16_t;

// Modifier state passed to key handlers (not used by the programs).
using TShiftState = std::uint8_t;

using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1;

// Half-open rectangle: pixels Left..Right-1 across, Top..Bottom-1 down.
struct Rect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  Rect Intersect(const Rect& o) const {
    Rect r{Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top, Right < o.Right ? Right : o.Right,
           Bottom < o.Bottom ? Bottom : o.Bottom};
    if (r.Empty()) return Rect{};
    return r;
  }
  // The smallest rectangle holding both.
  Rect Union(const Rect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return Rect{Left < o.Left ? Left : o.Left, Top < o.Top ? Top : o.Top, Right > o.Right ? Right : o.Right,
                Bottom > o.Bottom ? Bottom : o.Bottom};
  }
  bool Contains(const Rect& o) const {
    return o.Empty() || (o.Left >= Left && o.Top >= Top && o.Right <= Right && o.Bottom <= Bottom);
  }
  bool operator==(const Rect&) const = default;
};

// The primary display as read once at start: its full size and its pixels per inch.
struct TScreen {
  int Width = 0;  // pixels
  int Height = 0;
  int PixelsPerInch = 96;
};

}  // namespace platform
