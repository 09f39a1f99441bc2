// Layout and drawing of the error box, in the plain look of a system error dialog.
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/text_renderer.h"

namespace platform {
namespace {

// Measures the caption, message and button in the renderer's fonts, derives the box's size from
// them, then paints everything into a new surface. Drawing uses the image's own coordinates, with
// its top left at 0, 0. The last layout step centres the finished image on the screen, and the two
// OK-button methods add that position to the button's place in the image. Rectangles here exclude
// their right and bottom edges.
constexpr TColor kFrame = RgbColor(100, 100, 100);
constexpr TColor kButtonBorder = RgbColor(60, 60, 60);
constexpr TColor kButtonFace = RgbColor(225, 225, 225);
constexpr char kOk[] = "OK";

// The views point into `text`, so its characters must outlive them. There is at least one line,
// even for empty text, and blank lines in the middle are kept: "a\r\n\r\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
    if (text.empty()) break;  // a final LF ends the last line rather than opening an empty one
  }
  return lines;
}

// The colour of a pixel covered by `red` and `white` samples out of `all`, the rest staying `under`.
TColor Cover(TColor under, int red, int white, int all) {
  const int rest = all - red - white;
  auto channel = [&](unsigned u, unsigned r) {
    const int sum = static_cast<int>(u) * rest + static_cast<int>(r) * red + 255 * white;
    return static_cast<unsigned>((sum + all / 2) / all);
  };
  return RgbColor(channel(RedOf(under), RedOf(kMessageBoxStopRed)), channel(GreenOf(under), GreenOf(kMessageBoxStopRed)),
             channel(BlueOf(under), BlueOf(kMessageBoxStopRed)));
}

// A red disc filling `r` with a white diagonal cross, smoothed by 4x4 samples a pixel.
void DrawStopSign(Surface& s, Rect r) {
  const double radius = (r.Right - r.Left) / 2.0;
  const double cx = r.Left + radius, cy = r.Top + radius;
  const double arm = radius * 0.48, half_stroke = radius * 0.14;
  constexpr int kSamples = 4;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      int red = 0, white = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          double u = x + (sx + 0.5) / kSamples - cx, v = y + (sy + 0.5) / kSamples - cy;
          // Samples outside the disc count as neither colour, so the corners of `r` keep what was
          // painted before.
          if (u * u + v * v > radius * radius) continue;
          // A point's distance from the diagonal u = v is |u - v| / sqrt(2), so the limit on |u -
          // v| is the half stroke times sqrt(2). For a 32-pixel sign the half stroke is 2.24 and
          // the band about 3.17.
          const double band = half_stroke * std::numbers::sqrt2;
          bool on_cross =
              std::abs(u) <= arm && std::abs(v) <= arm && (std::abs(u - v) <= band || std::abs(u + v) <= band);
          ++(on_cross ? white : red);
        }
      }
      if (red + white > 0) s.Row(y)[x] = Cover(s.At(x, y), red, white, kSamples * kSamples);
    }
  }
}

// The four strips lie inside `r`, so the border adds nothing to the rectangle's size.
void Outline(Surface& s, Rect r, TColor c) {
  s.Fill({r.Left, r.Top, r.Right, r.Top + 1}, c);
  s.Fill({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
  s.Fill({r.Left, r.Top, r.Left + 1, r.Bottom}, c);
  s.Fill({r.Right - 1, r.Top, r.Right, r.Bottom}, c);
}

}  // namespace

MessageBoxImage DrawMessageBox(TextRenderer& text, int pixels_per_inch, std::string_view caption_cp932,
                               std::string_view message_cp932) {
  const int ppi = pixels_per_inch > 0 ? pixels_per_inch : 96;
  // Sizes are given for 96 pixels per inch: 12 becomes 18 at 144.
  auto scaled = [ppi](int px_at_96) { return static_cast<int>(std::lround(px_at_96 * ppi / 96.0)); };
  // The font is 9 points, at 72 points to the inch: 12 pixels at 96 per inch, 18 at 144.
  const int px = static_cast<int>(std::lround(9.0 * ppi / 72.0));
  const int cell = text.CellHeight(px, false);
  const int bold_cell = text.CellHeight(px, true);
  const int pad = scaled(12);

  const std::vector<std::string_view> lines = SplitLines(message_cp932);
  int text_width = 0;
  for (std::string_view line : lines) text_width = std::max(text_width, text.TextWidth(line, px, false));
  const int text_height = cell * static_cast<int>(lines.size());

  // Top to bottom: 1-pixel frame, caption bar, the stop sign with the message beside it, the button.
  const int bar_height = bold_cell + scaled(8);
  const Rect bar{1, 1, 0, 1 + bar_height};  // right edge set once the width is known
  const int icon_size = scaled(32);
  const int body_top = bar.Bottom + scaled(16);
  // The taller of sign and message sets the body's height, and each is centred in it, so a single
  // line sits level with the sign's middle.
  const int body_height = std::max(icon_size, text_height);
  const Rect icon{1 + scaled(16), body_top + (body_height - icon_size) / 2, 1 + scaled(16) + icon_size,
                  body_top + (body_height - icon_size) / 2 + icon_size};
  const int text_left = icon.Right + pad;
  const int text_top = body_top + (body_height - text_height) / 2;
  const int button_width = std::max(scaled(75), text.TextWidth(kOk, px, false) + 2 * pad);
  const int button_height = std::max(scaled(23), cell + scaled(8));
  const int button_top = body_top + body_height + scaled(16);

  // The widest need wins. At 96 per inch the text starts at 61, so a 200-pixel line asks for 61 +
  // 200 + 24 + 1 = 286, while a 100-pixel one asks for 186 and the minimum of 240 applies. Lines
  // are not wrapped.
  const int width = std::max({text_left + text_width + 2 * pad + 1,
                              text.TextWidth(caption_cp932, px, true) + 2 * pad + 2, button_width + 2 * pad + 2,
                              scaled(240)});
  const int height = button_top + button_height + pad + 1;

  // The face colour fills the surface first, because the sign's smoothed edge blends with the
  // pixels already there.
  MessageBoxImage box{Surface(width, height, kMessageBoxFace), {}};
  Surface& s = box.pixels;
  Outline(s, s.Bounds(), kFrame);

  const Rect caption_bar{bar.Left, bar.Top, width - 1, bar.Bottom};
  s.Fill(caption_bar, kMessageBoxCaptionBar);
  text.Draw(s, caption_bar.Left + scaled(6), caption_bar.Top + (bar_height - bold_cell) / 2, caption_cp932, px, true,
            clWhite, kMessageBoxCaptionBar, caption_bar);

  DrawStopSign(s, icon);
  // Clips the message to the area below the caption bar and within the frame.
  const Rect inside{1, caption_bar.Bottom, width - 1, height - 1};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text.Draw(s, text_left, text_top + cell * static_cast<int>(i), lines[i], px, false, kMessageBoxText,
              kMessageBoxFace, inside);
  }

  box.ok_button = Rect{(width - button_width) / 2, button_top, (width - button_width) / 2 + button_width,
                       button_top + button_height};
  s.Fill(box.ok_button, kButtonFace);
  Outline(s, box.ok_button, kButtonBorder);
  const int ok_width = text.TextWidth(kOk, px, false);
  text.Draw(s, box.ok_button.Left + (button_width - ok_width) / 2, box.ok_button.Top + (button_height - cell) / 2,
            kOk, px, false, kMessageBoxText, kButtonFace, box.ok_button);
  return box;
}

// An odd pixel left over goes to the right or bottom. A box larger than the screen gets a negative
// left or top and overhangs both sides.
Rect CentredOnScreen(int box_width, int box_height, int screen_width, int screen_height) {
  const int left = (screen_width - box_width) / 2, top = (screen_height - box_height) / 2;
  return Rect{left, top, left + box_width, top + box_height};
}

Rect MessageBoxOnScreen::OkOnScreen() const {
  const Rect& ok = image.ok_button;
  return Rect{place.Left + ok.Left, place.Top + ok.Top, place.Left + ok.Right, place.Top + ok.Bottom};
}

std::pair<int, int> MessageBoxOnScreen::OkCentreOnScreen() const {
  const Rect& ok = image.ok_button;
  return {place.Left + (ok.Left + ok.Right) / 2, place.Top + (ok.Top + ok.Bottom) / 2};
}

MessageBoxOnScreen LayOutMessageBox(TextRenderer& text, const TScreen& screen, std::string_view caption_cp932,
                                    std::string_view message_cp932) {
  // The image is drawn before it is placed, since its size is known only once the text has been
  // measured.
  MessageBoxOnScreen box{DrawMessageBox(text, screen.PixelsPerInch, caption_cp932, message_cp932), {}};
  box.place = CentredOnScreen(box.image.pixels.width, box.image.pixels.height, screen.Width, screen.Height);
  return box;
}

}  // namespace platform
