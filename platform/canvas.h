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

// One drawing operation as the program issued it (client coordinates), for tests and tools.
struct DrawOp {
  enum class Kind { Rectangle, Text } kind = Kind::Rectangle;
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // Text: X1, Y1 only
  std::string Text;                    // cp932
  TColor Brush = 0, Pen = 0, FontColor = 0;
  int FontSize = 0;  // points
  TFontStyles FontStyle = 0;
};

class DrawObserver {
 public:
  virtual ~DrawObserver() = default;
  virtual void OnDraw(const DrawOp& op) = 0;
};

class TCanvas {
 public:
  TCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch);

  TBrush Brush;
  TPen Pen;
  TFont Font;

  // Pen-coloured 1-pixel border and brush-coloured inside over pixels X1..X2-1 × Y1..Y2-1.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  // Text (cp932) with the top-left of its cell at (X, Y), on an opaque band of the brush colour.
  void TextOut(int X, int Y, const std::string& Text);

  // Makes a later TextOut of Text at the current font do no font work.
  void PrepareText(const std::string& Text);

  // Font height in pixels for a size in points: round(size × ppi / 72).
  int FontPixels(int size) const;

  // --- used by the form and the application ---
  // Screen position of client (0, 0).
  void SetOrigin(int screen_x, int screen_y) { origin_x_ = screen_x, origin_y_ = screen_y; }
  // Drawing is confined to this rectangle (screen pixels).
  void SetClip(Rect screen_clip) { clip_ = screen_clip.Intersect(surface_.Bounds()); }
  Rect Clip() const { return clip_; }
  // Fills a screen rectangle (inside the clip) without recording an operation: the system's own
  // background fill before a repaint.
  void FillBackground(Rect screen_area, TColor colour);
  // The screen area drawn since the last call; empties it.
  Rect TakeDirty();
  void SetObserver(DrawObserver* observer) { observer_ = observer; }
  Surface& Target() { return surface_; }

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
  DrawObserver* observer_ = nullptr;
};

}  // namespace platform
