// The text renderer: cell and advance metrics, the opaque band, clipping, the glyph cache and odd
// input.
#include "platform/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/glyph_source.h"
#include "platform/text_codec.h"
#include "tests/support/text_and_pixels.h"

namespace platform {
namespace {

using testing_support::sj;

constexpr int kPx = 43;  // 32 points at 96 pixels per inch
constexpr TColor kUntouched = RgbColor(1, 2, 3);

TextRenderer& Shared() {
  static TextRenderer renderer;
  return renderer;
}

// Every pixel outside `keep` still has the colour the surface was filled with.
void ExpectUntouchedOutside(const Surface& s, Rect keep, TColor fill = kUntouched) {
  int wrong = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      bool inside = x >= keep.Left && x < keep.Right && y >= keep.Top && y < keep.Bottom;
      if (!inside && s.At(x, y) != fill && wrong++ < 5) ADD_FAILURE() << "pixel touched at " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

int CountColour(const Surface& s, Rect r, TColor c) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) n += s.At(x, y) == c;
  }
  return n;
}

// Whatever the face, every full-width character advances one em (the face's own rounding aside)
// and every half-width one about half of that; bold keeps the cell and each advance grows by one
// pixel; the cell holds at least the em. (The exact figures of IPAGothic are in
// test_freetype_face.cpp.)
class TextRendererMetrics : public ::testing::TestWithParam<int> {};

TEST_P(TextRendererMetrics, CellAndAdvances) {
  const int px = GetParam();
  TextRenderer& r = Shared();
  const int full = r.TextWidth(sj("実"), px, false), half = r.TextWidth(sj("E"), px, false);
  const int cell = r.CellHeight(px, false);
  EXPECT_NEAR(full, px, px / 16 + 1);
  EXPECT_NEAR(2 * half, full, 2);
  EXPECT_GE(cell, px);
  EXPECT_LE(cell, px * 9 / 8 + 1);
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    EXPECT_EQ(r.CellHeight(px, bold), cell);
    const int extra = bold ? 3 : 0;  // one pixel for each of the three characters
    EXPECT_EQ(r.TextWidth(sj("実験者"), px, bold), 3 * full + extra);
    EXPECT_EQ(r.TextWidth(sj("　　　"), px, bold), 3 * full + extra);
    EXPECT_EQ(r.TextWidth(sj("Ent"), px, bold), 3 * half + extra);
    EXPECT_EQ(r.TextWidth(sj("ｷｰｦ"), px, bold), 3 * half + extra);
    EXPECT_EQ(r.TextWidth(sj("実A実"), px, bold), 2 * full + half + extra);
    EXPECT_EQ(r.TextWidth("", px, bold), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextRendererMetrics, ::testing::Values(12, kPx, 96, 128));

// The band is opaque and exactly as large as the cell row under the text; glyph ink stays inside
// it, also where widened bold ink or a descender would reach past the last advance or the cell.
struct BandCase {
  const char* name;
  const char* utf8;
  int px;
  bool bold;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class TextRendererBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(TextRendererBand, OpaqueBandWithNothingOutside) {
  const BandCase& c = GetParam();
  std::string text = sj(c.utf8);
  TextRenderer& r = Shared();
  const int x = 17, y = 11;
  Surface s(x + r.TextWidth(text, c.px, c.bold) + 13, y + c.px + 9, kUntouched);
  const TColor bg = clMaroon, fg = clYellow;

  Rect band = r.Draw(s, x, y, text, c.px, c.bold, fg, bg, s.Bounds());

  EXPECT_EQ(band, (Rect{x, y, x + r.TextWidth(text, c.px, c.bold), y + r.CellHeight(c.px, c.bold)}));
  ExpectUntouchedOutside(s, band);
  // Inside: bg, fg or a mix of the two (maroon 128,0,0 to yellow 255,255,0); some of each kind.
  int mixed_wrong = 0, edges = 0;
  for (int py = band.Top; py < band.Bottom; ++py) {
    for (int px = band.Left; px < band.Right; ++px) {
      TColor p = s.At(px, py);
      edges += p != bg && p != fg;
      int red_share = (static_cast<int>(RedOf(p)) - 128) * 255;  // over 127
      int green_share = static_cast<int>(GreenOf(p)) * 127;      // over 255
      bool on_line = BlueOf(p) == 0 && RedOf(p) >= 128 && std::abs(red_share - green_share) <= 255;
      if (!on_line && mixed_wrong++ < 5) ADD_FAILURE() << "pixel " << std::hex << p << " at " << std::dec << px << "," << py;
    }
  }
  EXPECT_EQ(mixed_wrong, 0);
  EXPECT_GT(CountColour(s, band, bg), 0);
  EXPECT_GT(CountColour(s, band, fg), 0);
  EXPECT_GT(edges, 0) << "no anti-aliased edge pixels";
}

INSTANTIATE_TEST_SUITE_P(Texts, TextRendererBand,
                         ::testing::Values(BandCase{"FullAndHalfWidth", "あ実A", kPx, false},
                                           BandCase{"BoldInkPastTheLastAdvance", "あAゴ", kPx, true},
                                           BandCase{"DescenderBelowTheCell", "実_", 96, true},
                                           BandCase{"SmallBold", "実験者の指示", 12, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextRendererBlend, PixelsMixBackgroundAndForegroundByCoverage) {
  TextRenderer& r = Shared();
  std::string text = sj("実験A");
  Surface grey(200, 60), colour(200, 60);
  Rect band = r.Draw(grey, 5, 5, text, kPx, true, clWhite, clBlack, grey.Bounds());
  const TColor bg = RgbColor(10, 200, 90), fg = RgbColor(250, 20, 130);
  r.Draw(colour, 5, 5, text, kPx, true, fg, bg, colour.Bounds());
  int wrong = 0;
  for (int y = band.Top; y < band.Bottom; ++y) {
    for (int x = band.Left; x < band.Right; ++x) {
      int cov = static_cast<int>(RedOf(grey.At(x, y)));
      auto off = [cov](unsigned got, int b, int f) { return std::abs(static_cast<int>(got) - (b + (f - b) * cov / 255.0)); };
      TColor p = colour.At(x, y);
      bool ok = off(RedOf(p), 10, 250) <= 1 && off(GreenOf(p), 200, 20) <= 1 && off(BlueOf(p), 90, 130) <= 1;
      if (!ok && wrong++ < 5) ADD_FAILURE() << x << "," << y << " coverage " << cov << " got " << std::hex << p;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TextRendererBlend, BoldDiffersFromRegularWithMoreInk) {
  TextRenderer& r = Shared();
  Surface regular(100, 60), bold(100, 60);
  r.Draw(regular, 0, 0, sj("実"), kPx, false, clWhite, clBlack, regular.Bounds());
  r.Draw(bold, 0, 0, sj("実"), kPx, true, clWhite, clBlack, bold.Bounds());
  EXPECT_NE(regular.pixels, bold.pixels);
  long long ink_regular = 0, ink_bold = 0;
  for (std::size_t i = 0; i < regular.pixels.size(); ++i) {
    ink_regular += RedOf(regular.pixels[i]);
    ink_bold += RedOf(bold.pixels[i]);
  }
  EXPECT_GT(ink_bold, ink_regular * 11 / 10);
}

// A blank text of ideographic spaces over a word of the same width leaves only background.
class TextRendererWipe : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TextRendererWipe, BlankTextWipesAWordOfEqualWidth) {
  auto [px, bold] = GetParam();
  TextRenderer& r = Shared();
  Surface s(4 * px, 2 * px, kUntouched);
  Rect word = r.Draw(s, px / 2, px / 3, sj("実験者"), px, bold, clWhite, clBlack, s.Bounds());
  ASSERT_GT(CountColour(s, word, clWhite), 0);
  Rect blank = r.Draw(s, px / 2, px / 3, sj("　　　"), px, bold, clWhite, clBlack, s.Bounds());
  EXPECT_EQ(blank, word);
  EXPECT_EQ(CountColour(s, blank, clBlack), (blank.Right - blank.Left) * (blank.Bottom - blank.Top));
  ExpectUntouchedOutside(s, blank);
}

INSTANTIATE_TEST_SUITE_P(SizesAndStyles, TextRendererWipe,
                         ::testing::Combine(::testing::Values(12, kPx, 96, 128), ::testing::Bool()));

// Drawing with a clip gives exactly the unclipped picture inside the clip and nothing outside.
struct ClipCase {
  const char* name;
  int x, y;
  Rect clip;
};
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class TextRendererClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(TextRendererClip, ClipIsRespectedExactly) {
  const ClipCase& c = GetParam();
  TextRenderer& r = Shared();
  std::string text = sj("実験が終了しました");
  Surface full(300, 120, kUntouched), clipped(300, 120, kUntouched);
  Rect band_full = r.Draw(full, c.x, c.y, text, kPx, true, clWhite, clMaroon, full.Bounds());
  Rect band_clipped = r.Draw(clipped, c.x, c.y, text, kPx, true, clWhite, clMaroon, c.clip);
  Rect visible = c.clip.Intersect(clipped.Bounds());
  EXPECT_EQ(band_clipped.Left, band_full.Left);
  EXPECT_EQ(band_clipped.Top, band_full.Top);
  EXPECT_EQ(band_clipped.Bottom, band_full.Bottom);
  EXPECT_GE(band_clipped.Right, std::min(band_full.Right, visible.Right));
  int wrong = 0;
  for (int y = 0; y < full.height; ++y) {
    for (int x = 0; x < full.width; ++x) {
      bool in_clip = x >= visible.Left && x < visible.Right && y >= visible.Top && y < visible.Bottom;
      TColor want = in_clip ? full.At(x, y) : kUntouched;
      if (clipped.At(x, y) != want && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRendererClip,
    ::testing::Values(ClipCase{"TextStartsLeftOfClip", 10, 20, Rect{70, 0, 300, 120}},
                      ClipCase{"TextRunsPastRightEdge", 10, 20, Rect{0, 0, 150, 120}},
                      ClipCase{"ClipInsideTheBand", 10, 20, Rect{61, 31, 133, 50}},
                      ClipCase{"ClipCutsRows", 10, 20, Rect{0, 40, 300, 120}},
                      ClipCase{"TextLeftOfSurface", -100, 20, Rect{0, 0, 300, 120}},
                      ClipCase{"TextAboveSurface", 10, -25, Rect{0, 0, 300, 120}},
                      ClipCase{"TextWhollyRightOfClip", 200, 20, Rect{0, 0, 150, 120}},
                      ClipCase{"TextWhollyBelowClip", 10, 70, Rect{0, 0, 300, 60}},
                      ClipCase{"TextWhollyLeftOfClip", -400, 20, Rect{0, 0, 300, 120}},
                      ClipCase{"EmptyClip", 10, 20, Rect{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextRendererSurfaceEdges, DoNotShiftGlyphs) {
  TextRenderer& r = Shared();
  std::string text = sj("実験者の指示をお待ち下さい");
  Surface small(200, 30, kUntouched), large(400, 230, kUntouched);
  r.Draw(small, -30, -10, text, kPx, true, clWhite, clBlack, small.Bounds());
  r.Draw(large, 70, 90, text, kPx, true, clWhite, clBlack, large.Bounds());
  int wrong = 0;
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      if (small.At(x, y) != large.At(x + 100, y + 100) && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The system's glyphs, counting the bitmaps rendered.
class CountingSource : public GlyphSource {
 public:
  explicit CountingSource(std::size_t& renders) : renders_(renders) {}
  FaceMetrics Metrics(int px, bool bold) override { return system_->Metrics(px, bold); }
  bool Measure(char32_t cp, int px, bool bold, GlyphImage& out) override {
    return system_->Measure(cp, px, bold, out);
  }
  void Render(char32_t cp, int px, bool bold, GlyphImage& out) override {
    ++renders_;
    system_->Render(cp, px, bold, out);
  }
  std::string Description() const override { return system_->Description(); }

 private:
  std::unique_ptr<GlyphSource> system_ = CreateSystemGlyphSource();
  std::size_t& renders_;
};

// A renderer on the system's glyphs whose glyph bitmaps rendered are counted.
struct Counted {
  std::size_t renders = 0;
  TextRenderer renderer{std::make_unique<CountingSource>(renders)};
  std::size_t GlyphRenders() const { return renders; }
};

// Glyph bitmaps are rendered once, and only for characters that can reach the clip.
TEST(TextRendererCache, SecondDrawRendersNothing) {
  Counted counted;
  TextRenderer& r = counted.renderer;
  Surface s(400, 100);
  std::string text = sj("Enterキーを押すと");
  r.Draw(s, 0, 0, text, kPx, true, clWhite, clBlack, s.Bounds());
  std::size_t warm = counted.GlyphRenders();
  EXPECT_GT(warm, 0u);
  s.Fill(s.Bounds(), clBlack);
  r.Draw(s, 0, 0, text, kPx, true, clWhite, clBlack, s.Bounds());
  r.Draw(s, 3, 40, text, kPx, true, clYellow, clMaroon, s.Bounds());
  EXPECT_EQ(counted.GlyphRenders(), warm);
}

TEST(TextRendererCache, PreparedTextDrawsWithoutRenderingUpToTheWidthGiven) {
  Counted counted;
  TextRenderer& r = counted.renderer;
  Surface s(400, 100);
  const std::string text = sj("実験者の指示をお待ち下さい");  // 13 characters, all different
  const int advance = r.TextWidth(sj("実"), kPx, true);
  r.Prepare(text, kPx, true, 4 * advance);  // the glyphs of 4 advances, and the one crossing
  EXPECT_EQ(counted.GlyphRenders(), 5u);
  r.Prepare(text, kPx, true, 400);
  const std::size_t prepared = counted.GlyphRenders();
  r.Draw(s, 0, 0, text, kPx, true, clWhite, clBlack, s.Bounds());
  EXPECT_EQ(counted.GlyphRenders(), prepared);
}

// 8 MB of full-width characters cycling through 40 different kanji.
std::string LongText() {
  std::string cycle = sj("一二三四五六七八九十百千万円年月日時分秒上下左右前後東西南北春夏秋冬山川海空雨雪花鳥");
  std::string text;
  text.reserve(8u << 20);
  while (text.size() + cycle.size() <= (8u << 20)) text += cycle;
  return text;
}

TEST(TextRendererLongText, OnlyTheVisibleCharactersAreRendered) {
  Counted counted;
  TextRenderer& r = counted.renderer;
  std::string text = LongText();
  Surface s(300, 60, kUntouched);
  const int advance = r.TextWidth(sj("一"), kPx, false);  // one em
  const int cell = r.CellHeight(kPx, true);
  Rect band = r.Draw(s, 50, 5, text, kPx, true, clWhite, clBlack, s.Bounds());
  // (300 − 50) / 43 rounds up to 6 characters in view (at an advance of 43 pixels).
  EXPECT_LE(counted.GlyphRenders(), static_cast<std::size_t>((300 - 50 + advance) / advance));
  EXPECT_EQ(band.Left, 50);
  EXPECT_GE(band.Right, 300);
  ExpectUntouchedOutside(s, Rect{50, 5, 300, 5 + cell});
  EXPECT_EQ(CountColour(s, Rect{50, 5, 300, 5 + cell}, kUntouched), 0);

  std::size_t before = counted.GlyphRenders();
  r.Draw(s, -1'000'000, 5, text, kPx, true, clWhite, clBlack, s.Bounds());
  EXPECT_LE(counted.GlyphRenders() - before, 8u);
  EXPECT_EQ(r.TextWidth(text, kPx, false), static_cast<int>(text.size() / 2) * advance);
}

// Undecodable bytes, control characters and odd sizes draw without failing.
TEST(TextRendererOddInput, InvalidBytesAndControlCharactersDraw) {
  TextRenderer& r = Shared();
  const std::string texts[] = {
      std::string("\x81\x20", 2),          // lead byte before an invalid trail byte
      std::string("\x82", 1),              // lead byte at the end
      std::string("\x80\xA0\xFD\xFE\xFF"), // bytes that start no character
      std::string("\x00\x01\x09\x1F", 4),  // control characters
      std::string("A\x82\xA0\x82", 4),     // valid pair, then a lone lead byte
      std::string("\xEF\x40\xF0\x9F", 4),  // user-defined area
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    Surface s(400, 60, kUntouched);
    Rect band = r.Draw(s, 4, 4, text, kPx, true, clWhite, clBlack, s.Bounds());
    EXPECT_EQ(band.Right - band.Left, r.TextWidth(text, kPx, true));
    EXPECT_GT(band.Right - band.Left, 0);
    ExpectUntouchedOutside(s, band);
  }
}

TEST(TextRendererOddInput, UndecodableByteShowsAMark) {
  TextRenderer& r = Shared();
  Surface s(100, 60);
  Rect band = r.Draw(s, 0, 0, std::string("\xFF", 1), kPx, false, clWhite, clBlack, s.Bounds());
  EXPECT_EQ(band.Right - band.Left, r.TextWidth(sj("実"), kPx, false));  // full-width
  EXPECT_GT(CountColour(s, band, clWhite), kPx);
}

// The renderer reads characters as DecodeCp932 does: full-width ones (and the replacement
// mark) one em, printable ASCII and half-width katakana half an em.
TEST(TextRendererOddInput, CharactersSplitAsDecodeCp932SplitsThem) {
  TextRenderer& r = Shared();
  const int full = r.TextWidth(sj("実"), kPx, false), half = r.TextWidth(sj("E"), kPx, false);
  const std::string texts[] = {
      std::string("\x81\x20\x82\xA0", 4), std::string("\x82\x82\x82", 3), std::string("\xA0\x82\xA0\xDF", 4),
      std::string("\x81\x7F\x81\x80", 4), std::string("\xFC\xFC\xFC\x40", 4), std::string("a\x00\x82", 3),
      sj("Enterキーを押すと実験が始まります"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    int expected = 0;
    for (char32_t cp : DecodeCp932(text)) {
      const bool half_width_char = (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xFF61 && cp <= 0xFF9F);
      expected += half_width_char ? half : full;
    }
    EXPECT_EQ(r.TextWidth(text, kPx, false), expected);
  }
}

TEST(TextRendererOddInput, NonPositiveSizeDrawsNothing) {
  TextRenderer& r = Shared();
  Surface s(50, 50, kUntouched);
  for (int px : {0, -12}) {
    r.Draw(s, 0, 0, sj("実"), px, true, clWhite, clBlack, s.Bounds());
    EXPECT_EQ(r.CellHeight(px, true), 0);
    EXPECT_EQ(r.TextWidth(sj("実"), px, true), 0);
  }
  ExpectUntouchedOutside(s, Rect{});
}

}  // namespace
}  // namespace platform
