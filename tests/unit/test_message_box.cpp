// The error box's picture: sized to its text and resolution, caption bar, stop sign, OK button.
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "tests/support/text_and_pixels.h"

namespace {

using testing_support::HasColour;

using platform::DrawMessageBox;
using platform::Rect;

// Built at the first call and then shared by the tests below, so the renderer is set up once.
platform::TextRenderer& Text() {
  static platform::TextRenderer text;
  return text;
}

TEST(MessageBox, PictureHasCaptionBarStopSignTextAndAnOkButtonInside) {
  auto box = DrawMessageBox(Text(), 96, "sorbek", testing_support::Utf8ToCp932("ファイルが見つかりません."));
  const auto& s = box.pixels;
  ASSERT_GT(s.width, 0);
  // Rect holds left, top, right and bottom. The bar's colour is looked for in the top 12 rows, the
  // face's in the lower half, the other two anywhere.
  EXPECT_TRUE(HasColour(s, {0, 0, s.width, 12}, platform::kMessageBoxCaptionBar));
  EXPECT_TRUE(HasColour(s, {0, 0, s.width, s.height}, platform::kMessageBoxStopRed));
  EXPECT_TRUE(HasColour(s, {0, 0, s.width, s.height}, platform::kMessageBoxText));
  EXPECT_TRUE(HasColour(s, {0, s.height / 2, s.width, s.height}, platform::kMessageBoxFace));
  EXPECT_FALSE(box.ok_button.Empty());
  // The intersection equals the button only if no part of it lies outside the picture.
  EXPECT_EQ(box.ok_button.Intersect(s.Bounds()), box.ok_button);
}

// Each box differs from the first in one respect. CR LF counts as one line end, and a final one
// adds no line.
TEST(MessageBox, SizeFollowsTheTextItsLinesAndTheResolution) {
  auto one = DrawMessageBox(Text(), 96, "p", "short");
  auto wide = DrawMessageBox(Text(), 96, "p", std::string(200, 'x'));
  auto five = DrawMessageBox(Text(), 96, "p", "short\n2\n3\n4\n5");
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
  // (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334; adding the size gives 612 and 434.
  EXPECT_EQ(platform::CentredOnScreen(200, 100, 1024, 768), (Rect{412, 334, 612, 434}));
}

}  // namespace
