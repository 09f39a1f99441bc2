// The form's canvas: drawing state (brush, pen, font) and the two drawing operations, drawn into
// the screen-sized surface at the form's position.
#pragma once

#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

class TextRenderer;

struct TBrush {
  TColor Color = clBtnFace;
};
struct TPen {
  TColor Color = clBlack;
};
struct TFont {
  int Size = 9;  // points
  TFontStyles Style = fsBold;
  TColor Color = clWhite;
};

// The em in pixels of a font size in points at a resolution: round(points × ppi / 72).
int FontPixels(int points, int pixels_per_inch);

class TCanvas {
 public:
  TCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch);
  virtual ~TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont Font;

  // Pen-coloured 1-pixel border and brush-coloured inside over pixels X1..X2-1 × Y1..Y2-1.
  virtual void Rectangle(int X1, int Y1, int X2, int Y2);
  // Text (cp932) with the top-left of its cell at (X, Y), on an opaque band of the brush colour.
  virtual void TextOut(int X, int Y, const std::string& Text);

  // Makes a later TextOut of Text at the current font do no font work.
  void PrepareText(const std::string& Text);

  // Font height in pixels for a size in points at the canvas's resolution (platform::FontPixels).
  int FontPixels(int size) const;

  // --- used by the application ---
  // Where the form lies: the screen position of client (0, 0), and the rectangle (screen pixels)
  // that drawing is confined to.
  void SetView(int origin_x, int origin_y, Rect screen_clip) {
    origin_x_ = origin_x, origin_y_ = origin_y;
    clip_ = screen_clip.Intersect(surface_.Bounds());
  }
  // Fills a screen rectangle (inside the clip) without recording an operation: the system's own
  // background fill before a repaint.
  void FillBackground(Rect screen_area, TColor colour);
  // The screen area drawn since the last call; empties it.
  Rect TakeDirty();

 private:
  void MarkDirty(Rect r);
  // Fills r (already clipped) with c, skipping the pixels known to hold c already.
  void Paint(Rect r, TColor c);
  // Forgets what is known of the pixels of r.
  void Forget(Rect r);

  Surface& surface_;
  TextRenderer& text_;
  int ppi_;
  int origin_x_ = 0, origin_y_ = 0;
  Rect clip_;
  Rect dirty_;
  // What the canvas knows of the surface's pixels: disjoint rectangles, each of one colour. A
  // clear then repaints only what was drawn on the field since the last one, and leaves only that
  // to present, wherever the form lies and whatever lies beside it. Pixels outside every area are
  // unknown (text, what was never drawn); forgetting is always safe, so the list stays short.
  struct Uniform {
    Rect area;
    TColor colour;
  };
  std::vector<Uniform> known_;
};

}  // namespace platform
