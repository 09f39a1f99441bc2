// The error box's picture: sized to its text and resolution, caption bar, stop sign, OK button.
#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "tests/support/text_and_pixels.h"

namespace {

using testing_support::HasColour;

using platform::DrawMessageBox;
using platform::Rect;

// One renderer serves all the tests here; it is made at the first call, so the font is opened
// once.
platform::TextRenderer& Text() {
  static platform::TextRenderer text;
  return text;
}

TEST(MessageBox, PictureHasCaptionBarStopSignTextAndAnOkButtonInside) {
  auto box = DrawMessageBox(Text(), 96, "sorbek", testing_support::Utf8ToCp932("ファイルが見つかりません."));
  const auto& s = box.pixels;
  // Fatal, because the searches below mean nothing on an empty picture.
  ASSERT_GT(s.width, 0);
  // Rect is left, top, right, bottom: the caption colour must appear within the top 12 rows, not
  // just anywhere.
  EXPECT_TRUE(HasColour(s, {0, 0, s.width, 12}, platform::kMessageBoxCaptionBar));
  EXPECT_TRUE(HasColour(s, {0, 0, s.width, s.height}, platform::kMessageBoxStopRed));
  EXPECT_TRUE(HasColour(s, {0, 0, s.width, s.height}, platform::kMessageBoxText));
  EXPECT_TRUE(HasColour(s, {0, s.height / 2, s.width, s.height}, platform::kMessageBoxFace));
  EXPECT_FALSE(box.ok_button.Empty());
  // Cutting the button to the picture's bounds changes nothing only if it lies wholly inside.
  EXPECT_EQ(box.ok_button.Intersect(s.Bounds()), box.ok_button);
}

TEST(MessageBox, SizeFollowsTheTextItsLinesAndTheResolution) {
  auto one = DrawMessageBox(Text(), 96, "p", "short");
  auto wide = DrawMessageBox(Text(), 96, "p", std::string(200, 'x'));
  auto five = DrawMessageBox(Text(), 96, "p", "short\n2\n3\n4\n5");
  // CR LF counts as one line break, so this box is as tall as the one with plain LF; a break at
  // the very end of the text adds no line.
  auto five_crlf = DrawMessageBox(Text(), 96, "p", "short\r\n2\r\n3\r\n4\r\n5");
  auto trailing = DrawMessageBox(Text(), 96, "p", "short\n");
  auto large = DrawMessageBox(Text(), 192, "p", "short");
  EXPECT_GT(wide.pixels.width, one.pixels.width);
  EXPECT_GT(five.pixels.height, one.pixels.height);
  EXPECT_EQ(five_crlf.pixels.height, five.pixels.height);
  EXPECT_EQ(trailing.pixels.height, one.pixels.height);
  EXPECT_GT(large.pixels.height, one.pixels.height);
  EXPECT_GT(large.pixels.width, one.pixels.width);
}

TEST(MessageBox, CentredOnTheScreen) {
  // Left is (1024 - 200) / 2 = 412 and top (768 - 100) / 2 = 334; adding the size gives 612 and
  // 434.
  EXPECT_EQ(platform::CentredOnScreen(200, 100, 1024, 768), (Rect{412, 334, 612, 434}));
}

TEST(MessageBox, LaidOutOnAScreenAtItsResolutionCentredWithItsOkButtonThere) {
  struct Case {
    const char* name;
    platform::TScreen screen;
  } cases[] = {
      {"full HD at 96 ppi", {1920, 1080, 96}},
      {"an odd size", {1023, 767, 96}},
      {"twice the resolution", {3840, 2160, 192}},
      {"a screen smaller than the box", {100, 50, 96}},
  };
  const std::string message = testing_support::Utf8ToCp932("ファイルが見つかりません.");
  for (const Case& c : cases) {
    const platform::MessageBoxOnScreen box = platform::LayOutMessageBox(Text(), c.screen, "sorbek", message);
    const platform::MessageBoxImage alone = DrawMessageBox(Text(), c.screen.PixelsPerInch, "sorbek", message);
    // Of the screen, only the resolution may influence the picture; width and height decide just
    // its place. This must hold even where the box is larger than the screen.
    EXPECT_EQ(box.image.pixels.pixels, alone.pixels.pixels) << c.name;
    EXPECT_EQ(box.image.ok_button, alone.ok_button) << c.name;
    const int w = alone.pixels.width, h = alone.pixels.height;
    EXPECT_EQ(box.place, platform::CentredOnScreen(w, h, c.screen.Width, c.screen.Height)) << c.name;
    const Rect ok = box.OkOnScreen();
    EXPECT_EQ(ok.Right - ok.Left, alone.ok_button.Right - alone.ok_button.Left) << c.name;
    // The button on the screen is the picture's button moved by the box's top left corner, with
    // its size unchanged.
    EXPECT_EQ(ok.Left - box.place.Left, alone.ok_button.Left) << c.name;
    EXPECT_EQ(ok.Top - box.place.Top, alone.ok_button.Top) << c.name;
    const auto [x, y] = box.OkCentreOnScreen();
    // Right and Bottom lie just outside the rectangle, hence the strict comparison there.
    EXPECT_TRUE(x >= ok.Left && x < ok.Right && y >= ok.Top && y < ok.Bottom) << c.name;
  }
}

}  // namespace
