// Rectangle and TextOut into the surface, clipped to the form's visible part.
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/text_renderer.h"

namespace platform {
namespace {

// How many uniform areas the canvas keeps in mind; beyond that the smallest are forgotten. A step
// leaves a handful: the field around the last text (four pieces) and the outline of the clear.
constexpr std::size_t kMaxKnown = 16;

long long AreaOf(Rect r) {
  return r.Empty() ? 0 : static_cast<long long>(r.Right - r.Left) * static_cast<long long>(r.Bottom - r.Top);
}

// Appends the parts of a that lie outside b: none to four disjoint rectangles.
void AppendDifference(Rect a, Rect b, std::vector<Rect>& out) {
  if (a.Empty()) return;
  const Rect overlap = a.Intersect(b);
  if (overlap.Empty()) {
    out.push_back(a);
    return;
  }
  if (a.Top < overlap.Top) out.push_back(Rect{a.Left, a.Top, a.Right, overlap.Top});
  if (overlap.Bottom < a.Bottom) out.push_back(Rect{a.Left, overlap.Bottom, a.Right, a.Bottom});
  if (a.Left < overlap.Left) out.push_back(Rect{a.Left, overlap.Top, overlap.Left, overlap.Bottom});
  if (overlap.Right < a.Right) out.push_back(Rect{overlap.Right, overlap.Top, a.Right, overlap.Bottom});
}

}  // namespace

int FontPixels(int points, int pixels_per_inch) {
  return static_cast<int>(std::lround(static_cast<double>(points) * pixels_per_inch / 72.0));
}

TCanvas::TCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch)
    : surface_(surface), text_(text), ppi_(pixels_per_inch), clip_(surface.Bounds()) {}

int TCanvas::FontPixels(int size) const { return platform::FontPixels(size, ppi_); }

void TCanvas::MarkDirty(Rect r) {
  r = r.Intersect(clip_);
  if (r.Empty()) return;
  dirty_ = dirty_.Union(r);
}

void TCanvas::Paint(Rect r, TColor c) {
  if (r.Empty()) return;
  // The parts of r not known to hold c already.
  std::vector<Rect> todo{r}, rest;
  for (const Uniform& u : known_) {
    if (u.colour != c || todo.empty()) continue;
    rest.clear();
    for (const Rect& t : todo) AppendDifference(t, u.area, rest);
    todo.swap(rest);
  }
  if (todo.empty()) return;
  for (const Rect& t : todo) {
    surface_.Fill(t, c);
    MarkDirty(t);
  }
  Forget(r);
  known_.push_back(Uniform{r, c});
  while (known_.size() > kMaxKnown) {
    auto smallest = std::min_element(known_.begin(), known_.end(), [](const Uniform& a, const Uniform& b) {
      return AreaOf(a.area) < AreaOf(b.area);
    });
    known_.erase(smallest);
  }
}

void TCanvas::Forget(Rect r) {
  if (r.Empty()) return;
  std::vector<Uniform> kept;
  std::vector<Rect> pieces;
  for (const Uniform& u : known_) {
    pieces.clear();
    AppendDifference(u.area, r, pieces);
    for (const Rect& p : pieces) kept.push_back(Uniform{p, u.colour});
  }
  known_.swap(kept);
}

Rect TCanvas::TakeDirty() {
  Rect d = dirty_;
  dirty_ = Rect{};
  return d;
}

void TCanvas::FillBackground(Rect screen_area, TColor colour) {
  Paint(screen_area.Intersect(clip_), colour);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  // Corners in either order describe the same rectangle; 64-bit sums keep extreme values sane.
  auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -(1 << 30), 1 << 30)); };
  int l = clamp(static_cast<long long>(std::min(X1, X2)) + origin_x_);
  int r = clamp(static_cast<long long>(std::max(X1, X2)) + origin_x_);
  int t = clamp(static_cast<long long>(std::min(Y1, Y2)) + origin_y_);
  int b = clamp(static_cast<long long>(std::max(Y1, Y2)) + origin_y_);
  Rect outer{l, t, r, b};
  if (outer.Empty()) return;
  Rect visible = outer.Intersect(clip_);
  if (visible.Empty()) return;
  // Border: the outermost ring of pixels; inside: everything else. Each pixel is written once.
  if (Pen.Color == Brush.Color) {
    Paint(visible, Brush.Color);
    return;
  }
  Paint(Rect{l, t, r, t + 1}.Intersect(clip_), Pen.Color);
  Paint(Rect{l, b - 1, r, b}.Intersect(clip_), Pen.Color);
  Paint(Rect{l, t + 1, l + 1, b - 1}.Intersect(clip_), Pen.Color);
  Paint(Rect{r - 1, t + 1, r, b - 1}.Intersect(clip_), Pen.Color);
  Paint(Rect{l + 1, t + 1, r - 1, b - 1}.Intersect(clip_), Brush.Color);
}

void TCanvas::PrepareText(const std::string& Text) {
  text_.Prepare(Text, FontPixels(Font.Size), (Font.Style & fsBold) != 0, surface_.width);
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  int px = FontPixels(Font.Size);
  if (px <= 0 || Text.empty() || clip_.Empty()) return;
  long long sx = static_cast<long long>(X) + origin_x_;
  long long sy = static_cast<long long>(Y) + origin_y_;
  int cell = text_.CellHeight(px, (Font.Style & fsBold) != 0);
  // Nothing can be visible when the band lies wholly above, below or right of the clip.
  if (sy >= clip_.Bottom || sy + cell <= clip_.Top || sx >= clip_.Right) return;
  if (sx < -(1LL << 30) || sy < -(1LL << 30)) return;
  Rect band = text_.Draw(surface_, static_cast<int>(sx), static_cast<int>(sy), Text, px,
                         (Font.Style & fsBold) != 0, Font.Color, Brush.Color, clip_);
  MarkDirty(band);
  Forget(band.Intersect(clip_));
}

}  // namespace platform
