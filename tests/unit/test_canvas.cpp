// Canvas drawing: Rectangle pixels exactly, font size to pixels, TextOut's band at the form's origin.
#include <gtest/gtest.h>

#include "platform/canvas.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "tests/support/text_and_pixels.h"

namespace {

using platform::clBlack;
using platform::clMaroon;
using platform::clWhite;
using platform::Rect;
using platform::Surface;
using platform::TColor;

platform::TextRenderer& Text() {
  static platform::TextRenderer text;
  return text;
}

// Checks every pixel: border pixels, inside pixels, and everything else untouched.
void ExpectRectangle(const Surface& s, Rect r, TColor pen, TColor brush, TColor background) {
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      bool border = inside && (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1);
      TColor want = border ? pen : inside ? brush : background;
      ASSERT_EQ(s.At(x, y), want) << "pixel " << x << "," << y;
    }
  }
}

TEST(Canvas, RectangleCoversX1ToX2MinusOneWithAOnePixelBorder) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    Rect expected;  // screen pixels with the origin at (-5, -5)
  } cases[] = {
      {"corners in order", 10, 10, 20, 16, {5, 5, 15, 11}},
      {"corners swapped", 20, 16, 10, 10, {5, 5, 15, 11}},
      {"two pixels wide: all border", 10, 10, 12, 16, {5, 5, 7, 11}},
      {"empty", 10, 10, 10, 16, {}},
      {"reaching past the surface: the border lies off it", -100, -100, 1000, 1000, {-1, -1, 41, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(40, 30, clBlack);
    platform::TCanvas canvas(s, Text(), 96);
    canvas.SetView(-5, -5, s.Bounds());
    canvas.Pen.Color = clWhite;
    canvas.Brush.Color = clMaroon;
    canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
    ExpectRectangle(s, c.expected, clWhite, clMaroon, clBlack);
  }
}

TEST(Canvas, DrawingStaysInsideTheClip) {
  Surface s(40, 30, clBlack);
  platform::TCanvas canvas(s, Text(), 96);
  canvas.SetView(0, 0, {10, 10, 20, 20});
  canvas.Brush.Color = clMaroon;
  canvas.Rectangle(0, 0, 40, 30);
  canvas.TextOut(0, 0, testing_support::Utf8ToCp932("ＷＷＷＷ"));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      bool in = x >= 10 && x < 20 && y >= 10 && y < 20;
      if (!in) {
        ASSERT_EQ(s.At(x, y), clBlack) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(canvas.TakeDirty(), (Rect{10, 10, 20, 20}));
  EXPECT_TRUE(canvas.TakeDirty().Empty());
}

TEST(Canvas, AClearRepaintsOnlyWhatWasDrawnSinceTheLastOne) {
  Surface s(200, 100, clWhite);
  platform::TCanvas canvas(s, Text(), 96);
  canvas.Brush.Color = clBlack;
  canvas.Pen.Color = clBlack;
  canvas.Rectangle(0, 0, 200, 100);  // the first clear knows nothing: all of it
  EXPECT_EQ(canvas.TakeDirty(), (Rect{0, 0, 200, 100}));
  canvas.Font.Size = 20;
  canvas.Font.Color = clWhite;
  canvas.TextOut(30, 40, testing_support::Utf8ToCp932("実験"));
  Rect band = canvas.TakeDirty();
  EXPECT_FALSE(band.Empty());
  canvas.Rectangle(0, 0, 200, 100);  // the same colour again: only the text's band
  EXPECT_EQ(canvas.TakeDirty(), band);
  canvas.Rectangle(0, 0, 200, 100);  // nothing drawn since: nothing to do
  EXPECT_TRUE(canvas.TakeDirty().Empty());
  ExpectRectangle(s, {0, 0, 200, 100}, clBlack, clBlack, clBlack);
  canvas.Brush.Color = clMaroon;  // another colour inside: all of the inside (the border is black already)
  canvas.Rectangle(0, 0, 200, 100);
  EXPECT_EQ(canvas.TakeDirty(), (Rect{1, 1, 199, 99}));
  ExpectRectangle(s, {0, 0, 200, 100}, clBlack, clMaroon, clBlack);
  // A partial fill of the ground's colour then a clear: still every pixel right.
  canvas.Brush.Color = clWhite;
  canvas.Rectangle(50, 50, 60, 60);
  canvas.Brush.Color = clMaroon;
  canvas.Pen.Color = clMaroon;
  canvas.Rectangle(0, 0, 200, 100);
  ExpectRectangle(s, {0, 0, 200, 100}, clMaroon, clMaroon, clMaroon);
}

// A form smaller than the screen, anywhere on it, with anything beside it: each clear repaints and
// leaves to present only the band of the text drawn since the last one, the outline of the clear is
// drawn once, and nothing outside the form is touched.
TEST(Canvas, AClearOfAFormOfAnySizeAndPlaceRepaintsOnlyTheLastText) {
  struct Case {
    const char* name;
    Rect form;       // screen pixels; the part on the surface is the clip
    TColor outside;  // what the surface holds beside the form
  } cases[] = {
      {"form covers the surface, outline off it", {-5, -5, 305, 205}, clBlack},
      {"smaller form at the top left, black beside it", {-5, -5, 201, 151}, clBlack},
      {"smaller form at the top left, maroon beside it", {-5, -5, 201, 151}, clMaroon},
      {"form in the middle, white beside it", {40, 30, 250, 170}, clWhite},
  };
  const std::string word = testing_support::Utf8ToCp932("実験"), blank = testing_support::Utf8ToCp932("　　");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(300, 200, c.outside);
    platform::TCanvas canvas(s, Text(), 96);
    canvas.SetView(c.form.Left, c.form.Top, c.form);
    const Rect clip = c.form.Intersect(s.Bounds());  // what of the form lies on the surface
    const int w = c.form.Right - c.form.Left, h = c.form.Bottom - c.form.Top;
    canvas.FillBackground(clip, platform::clBtnFace);  // the system's fill before the first paint
    canvas.Brush.Color = clBlack;
    canvas.Pen.Color = clBlack;
    canvas.Rectangle(0, 0, w, h);
    canvas.Pen.Color = clWhite;
    canvas.Font.Size = 20;
    canvas.TakeDirty();
    canvas.Rectangle(0, 0, w, h);  // the outline appears: border pixels on the surface change
    canvas.TakeDirty();
    Rect last_band;
    for (int step = 0; step < 4; ++step) {
      SCOPED_TRACE(step);
      canvas.Rectangle(0, 0, w, h);
      EXPECT_EQ(canvas.TakeDirty(), last_band) << "the clear repaints the last text only";
      canvas.TextOut(20 + 7 * step, 30, step % 2 ? word : blank);
      last_band = canvas.TakeDirty();
      EXPECT_TRUE(clip.Contains(last_band));
    }
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        if (clip.Contains(Rect{x, y, x + 1, y + 1})) continue;
        ASSERT_EQ(s.At(x, y), c.outside) << "beside the form: " << x << "," << y;
      }
    }
  }
}

// Whatever is drawn, in whichever order and clip, the pixels come out as if every operation had
// written all of its pixels, and every pixel that changed lies in the area left to present.
TEST(Canvas, KnowingUniformAreasNeverChangesWhatIsDrawn) {
  const int width = 64, height = 48;
  Surface fast(width, height, clMaroon), full(width, height, clMaroon);
  platform::TCanvas canvas(fast, Text(), 96);
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  const TColor colours[] = {clBlack, clWhite, clMaroon, platform::clBtnFace};
  const std::string texts[] = {"", testing_support::Utf8ToCp932("　"), testing_support::Utf8ToCp932("＋"), "A"};
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const Rect clip{next(20) - 4, next(20) - 4, 30 + next(40), 20 + next(32)};
    const int origin_x = next(9) - 5, origin_y = next(9) - 5;
    const TColor brush = colours[next(4)], pen = next(3) ? brush : colours[next(4)];
    const int x1 = next(80) - 10, y1 = next(60) - 10, x2 = next(80) - 10, y2 = next(60) - 10;
    const int kind = next(10);
    const std::string text = texts[next(4)];
    const Surface before = fast;
    // The same operation through a canvas that knows nothing of the surface: every pixel written.
    platform::TCanvas fresh(full, Text(), 96);
    for (platform::TCanvas* c : {&canvas, &fresh}) {
      c->SetView(origin_x, origin_y, clip);
      c->Brush.Color = brush;
      c->Pen.Color = pen;
      c->Font.Size = 8;
      if (kind == 0) {
        c->FillBackground(Rect{x1, y1, x2, y2}, brush);
      } else if (kind == 1) {
        c->TextOut(x1, y1, text);
      } else {
        c->Rectangle(x1, y1, x2, y2);
      }
    }
    ASSERT_EQ(fast.pixels, full.pixels);
    const Rect dirty = canvas.TakeDirty();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (fast.At(x, y) != before.At(x, y)) {
          ASSERT_TRUE(dirty.Contains(Rect{x, y, x + 1, y + 1})) << "changed but not to present: " << x << "," << y;
        }
      }
    }
  }
}

TEST(Canvas, FontSizeInPointsToPixels) {
  struct {
    int ppi, size, pixels;
  } cases[] = {{96, 9, 12}, {96, 32, 43}, {96, 36, 48}, {96, 96, 128}, {96, 28, 37},
               {96, 22, 29}, {120, 32, 53}, {144, 9, 18}, {72, 45, 45}};
  for (const auto& c : cases) {
    Surface s(1, 1);
    platform::TCanvas canvas(s, Text(), c.ppi);
    EXPECT_EQ(canvas.FontPixels(c.size), c.pixels) << c.size << " pt at " << c.ppi << " ppi";
  }
}

TEST(Canvas, TextOutBandSitsAtTheClientPositionInTheBrushColour) {
  Surface s(300, 120, clBlack);
  platform::TCanvas canvas(s, Text(), 96);
  canvas.SetView(-5, -5, s.Bounds());
  canvas.Brush.Color = clMaroon;
  canvas.Font.Size = 32;  // 43 px em
  canvas.TextOut(20, 30, testing_support::Utf8ToCp932("　　　"));
  int cell = Text().CellHeight(43, true);
  int width = Text().TextWidth(testing_support::Utf8ToCp932("　　　"), 43, true);
  EXPECT_GE(width, 3 * 43);  // three ems, and the bold overhang
  // Three ideographic spaces: a plain band, one cell tall, at screen (15, 25).
  ExpectRectangle(s, {15, 25, 15 + width, 25 + cell}, clMaroon, clMaroon, clBlack);
}

TEST(Canvas, AHigherResolutionGivesTallerTextAtTheSamePosition) {
  Surface low(400, 200, clBlack), high(400, 200, clBlack);
  platform::TCanvas a(low, Text(), 96), b(high, Text(), 144);
  for (auto* c : {&a, &b}) {
    c->Brush.Color = clMaroon;
    c->Font.Size = 20;
    c->TextOut(10, 10, testing_support::Utf8ToCp932("　"));
  }
  EXPECT_EQ(low.At(10, 10), clMaroon);
  EXPECT_EQ(high.At(10, 10), clMaroon);
  EXPECT_EQ(low.At(10, 10 + Text().CellHeight(27, true) - 1), clMaroon);
  EXPECT_EQ(low.At(10, 10 + Text().CellHeight(27, true)), clBlack);
  EXPECT_EQ(high.At(10, 10 + Text().CellHeight(40, true) - 1), clMaroon);
}

}  // namespace
